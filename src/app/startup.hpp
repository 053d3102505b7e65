#pragma once
// The entry routine: elevation first, then the parts of the application in their fixed order.
#include <span>
#include <string>

#include "platform/platform.hpp"

namespace korven::app {

enum class ElevationStep {
  Continue,  // run here, with or without administrator rights
  HandOver,  // an elevated copy runs now; end this process with status 0
};

// `args` are the arguments after the program path.
ElevationStep check_elevation(platform::Platform& platform, std::span<const std::string> args);

// Runs the application; answers the process's exit status.
int run_application(platform::Platform& platform, std::span<const std::string> args);

}  // namespace korven::app
