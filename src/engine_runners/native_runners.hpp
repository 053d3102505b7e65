#pragma once
// The engine runners of the system the program was built for, for the start-up to choose from.
#include <memory>

#include "platform/platform.hpp"
#include "vpn/engine_runner.hpp"

namespace korven::engine_runners {

// The engine run from this process (with whatever rights it has): the program's own launch here,
// the Windows launch on Windows.
std::unique_ptr<vpn::EngineRunner> make_direct_runner(platform::Platform& platform);

// The engine run with the rights this process lacks: through the privileged engine helper (the
// system's prompt, none with the packaged service); on Windows an elevated copy of the program
// is started instead and this process ends. Nothing when declined or unavailable.
std::unique_ptr<vpn::EngineRunner> make_elevated_runner(platform::Platform& platform);

}  // namespace korven::engine_runners
