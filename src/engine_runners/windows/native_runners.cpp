#include "engine_runners/native_runners.hpp"

#include "engine_runners/windows/windows_runner.hpp"
#include "platform/windows/elevation.hpp"

namespace korven::engine_runners {

std::unique_ptr<vpn::EngineRunner> make_direct_runner(platform::Platform& platform) {
  return std::make_unique<WindowsRunner>(platform);
}

std::unique_ptr<vpn::EngineRunner> make_elevated_runner(platform::Platform& platform) {
  // The elevated copy runs the engine; this process ends when the system started it.
  if (platform::windows_impl::relaunch_elevated() != platform::ElevationOutcome::Started) return nullptr;
  return std::make_unique<WindowsRunner>(platform);
}

}  // namespace korven::engine_runners
