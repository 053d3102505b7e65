#include "platform/linux/error_text.hpp"

#include <cstring>

namespace korven::platform::linux_impl {

std::string errno_text(int code) {
  char buffer[256];
  // GNU strerror_r: returns the message, which may or may not live in `buffer`.
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace korven::platform::linux_impl
