#pragma once
// The entry routine: elevation of the engine first, then the parts of the application in their
// fixed order.
#include <span>
#include <string>

#include "platform/platform.hpp"

namespace korven::app {

// Not root: starts the privileged engine helper (the system's prompt); on Windows, starts an
// elevated copy of the program instead and ends this process. Declined or unavailable, the
// program runs on without rights and says nothing; the engine then starts without them.
// Root (an administrator): nothing to do, the engine runs from here. Answers whether the engine
// runs with rights.
bool elevate_engine(platform::Platform& platform);

// Runs the application; answers the process's exit status.
int run_application(platform::Platform& platform, std::span<const std::string> args);

}  // namespace korven::app
