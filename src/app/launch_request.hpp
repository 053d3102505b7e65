#pragma once
// What the program's command line asks for.
#include <span>
#include <string>

#include "shell/app_instance.hpp"

namespace korven::app {

// The option the login autostart entry starts the program with.
inline constexpr std::string_view kBackgroundOption = "--background";

// `--background` and vless:// links (any case of the scheme); every other argument (a driving
// session's own options among them) is ignored.
shell::LaunchRequest read_launch_request(std::span<const std::string> args);

}  // namespace korven::app
