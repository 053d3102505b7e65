#include "platform/windows/native_platform.hpp"

namespace korven::platform::windows_impl {

// Nothing here chooses a rendering path by it: the Windows web view picks its own.
bool WindowsPlatform::has_gpu() { return true; }

}  // namespace korven::platform::windows_impl
