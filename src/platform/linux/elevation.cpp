// Elevation: root is the administrator. Without root, the engine runs through the privileged
// engine helper (engine_runners/linux/helper_runner.hpp).
#include <unistd.h>

#include "platform/linux/native_platform.hpp"

namespace korven::platform::linux_impl {

bool LinuxPlatform::is_administrator() { return ::geteuid() == 0; }

}  // namespace korven::platform::linux_impl
