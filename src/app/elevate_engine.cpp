// Apart from the start-up routine, so that a program which only elevates (korven-cli) does not
// link the window's libraries.
#include "app/startup.hpp"

namespace korven::app {

bool elevate_engine(platform::Platform& platform) {
  if (platform.is_administrator()) return true;
  return platform.start_engine_helper() == platform::ElevationOutcome::Started;
}

}  // namespace korven::app
