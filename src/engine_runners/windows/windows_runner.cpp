/*
 * Passes engine starts to the shared launch code and clean-up to a search by the engine's image
 * file, keeping no record of started processes.
 */
#include "engine_runners/windows/windows_runner.hpp"

#include "platform/windows/leftovers.hpp"

namespace korven::engine_runners {

Result<vpn::RunningEngine> WindowsRunner::start(const vpn::EngineStart& start) {
  return vpn::launch_engine(platform_, start);
}

Result<int> WindowsRunner::end_leftovers(const std::filesystem::path& engine) {
  return platform::windows_impl::end_processes_of(engine);
}

}  // namespace korven::engine_runners
