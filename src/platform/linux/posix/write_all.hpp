#pragma once
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/linux/error_text.hpp"
#include "result.hpp"

namespace korven::platform::linux_impl {

// Writes all of `content` to `fd`, resuming after interruptions and short writes.
inline Result<void> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    const ssize_t written = ::write(fd, content.data(), content.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return failure(errno_text(errno));
    }
    content.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace korven::platform::linux_impl
