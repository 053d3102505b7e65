/*
 * Creates the Windows platform object and forwards its error texts, clock and sleeper to shared
 * helpers.
 */
#include "platform/windows/native_platform.hpp"

#include "platform/system_time.hpp"
#include "platform/windows/error_text.hpp"

namespace korven::platform {

std::unique_ptr<Platform> make_native_platform() { return std::make_unique<windows_impl::WindowsPlatform>(); }

namespace windows_impl {

// A negative code keeps its 32 bits: -1 is looked up as 4294967295.
std::string WindowsPlatform::os_error_text(int code) { return error_text(static_cast<unsigned long>(code)); }

Clock& WindowsPlatform::clock() { return system_clock(); }

Sleeper& WindowsPlatform::sleeper() { return thread_sleeper(); }

}  // namespace windows_impl
}  // namespace korven::platform
