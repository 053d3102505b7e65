#pragma once
#include "platform/platform.hpp"

namespace korven::platform::windows_impl {

// Relaunches this program elevated ("runas") and ends this process with status 0 when the
// system started the copy; otherwise answers, and the program runs on without rights. Started
// at once for an administrator: nothing to hand over.
ElevationOutcome relaunch_elevated();

}  // namespace korven::platform::windows_impl
