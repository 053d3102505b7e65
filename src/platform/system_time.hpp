#pragma once
// The real clock and the real waits, the same on every platform.
#include "platform/platform.hpp"

namespace korven::platform {

Clock& system_clock();
Sleeper& thread_sleeper();

}  // namespace korven::platform
