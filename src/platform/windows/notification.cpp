// Desktop notifications: shown by the window program (src/shell/windows/), not here.
#include "platform/windows/native_platform.hpp"

namespace korven::platform::windows_impl {

Result<void> WindowsPlatform::notify(std::string_view, std::string_view, std::string_view) {
  // Toast notifications need the window program's registered identity (docs/windows.md).
  return failure("notifications are shown by the window program");
}

}  // namespace korven::platform::windows_impl
