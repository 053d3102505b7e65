/*
 * Builds the Linux platform object for callers that know only the Platform interface, and supplies
 * its clock and sleeper.
 */
#include "platform/linux/native_platform.hpp"

#include "platform/system_time.hpp"

namespace korven::platform {

std::unique_ptr<Platform> make_native_platform() { return std::make_unique<linux_impl::LinuxPlatform>(); }

namespace linux_impl {

Clock& LinuxPlatform::clock() { return system_clock(); }

Sleeper& LinuxPlatform::sleeper() { return thread_sleeper(); }

}  // namespace linux_impl
}  // namespace korven::platform
