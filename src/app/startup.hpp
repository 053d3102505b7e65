#pragma once
// The entry routine: elevation of the engine first, then the parts of the application in their
// fixed order.
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/platform.hpp"
#include "vpn/engine_runner.hpp"

namespace korven::app {

// The engine runners elevation chooses between.
struct EngineRunners {
  // The engine run with rights this process lacks; nothing when declined or unavailable.
  std::function<std::unique_ptr<vpn::EngineRunner>()> elevated;
  // The engine run from this process.
  std::function<std::unique_ptr<vpn::EngineRunner>()> direct;
};
// This system's (engine_runners/native_runners.hpp): the privileged engine helper here, an
// elevated copy of the program on Windows.
EngineRunners native_engine_runners(platform::Platform& platform);

struct ElevatedEngine {
  std::unique_ptr<vpn::EngineRunner> runner;
  bool elevated;  // whether the engine runs with rights
};

// Not root: asks for the elevated runner (the system's prompt; on Windows an elevated copy of the
// program starts instead and this process ends). Declined or unavailable, the program runs on
// without rights and says nothing; the engine then starts without them. Root (an
// administrator): nothing to ask, the engine runs from here.
ElevatedEngine elevate_engine(platform::Platform& platform, const EngineRunners& runners);

// Runs the application; answers the process's exit status.
int run_application(platform::Platform& platform, std::span<const std::string> args);

}  // namespace korven::app
