/*
 * Builds the two Linux engine runners: one that launches the engine from this process, and one
 * that exists only when a privileged helper could be reached.
 */
#include "engine_runners/native_runners.hpp"

#include "engine_runners/linux/direct_runner.hpp"
#include "engine_runners/linux/helper_runner.hpp"

namespace korven::engine_runners {

std::unique_ptr<vpn::EngineRunner> make_direct_runner(platform::Platform& platform) {
  return std::make_unique<DirectRunner>(platform);
}

std::unique_ptr<vpn::EngineRunner> make_elevated_runner(platform::Platform& platform) {
  // The outcome is dropped, so a caller sees only null; the runner keeps this lambda for
  // reconnecting, so `platform` must outlive it.
  return HelperRunner::open(platform, [&platform] { return connect_engine_helper(platform); }).second;
}

}  // namespace korven::engine_runners
