#include <filesystem>
#include <system_error>

#include "platform/linux/native_platform.hpp"

namespace korven::platform::linux_impl {

// Every GPU driver the kernel knows offers a render node, /dev/dri/renderD<N>, to unprivileged
// programs; a machine without one draws only in software.
bool LinuxPlatform::has_gpu() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace korven::platform::linux_impl
