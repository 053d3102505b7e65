/*
 * Picks the runner for the engine, paired with a flag that is false only when elevation was needed
 * and gave no runner.
 */
#include "app/startup.hpp"
#include "engine_runners/native_runners.hpp"

namespace korven::app {

// Both factories capture the platform by reference, so it must outlive them.
EngineRunners native_engine_runners(platform::Platform& platform) {
  return {.elevated = [&platform] { return engine_runners::make_elevated_runner(platform); },
          .direct = [&platform] { return engine_runners::make_direct_runner(platform); }};
}

ElevatedEngine elevate_engine(platform::Platform& platform, const EngineRunners& runners) {
  if (platform.is_administrator()) return {runners.direct(), true};
  if (auto elevated = runners.elevated()) return {std::move(elevated), true};
  return {runners.direct(), false};
}

}  // namespace korven::app
