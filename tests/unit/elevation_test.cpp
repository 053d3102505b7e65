#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "support/test_platform.hpp"

namespace korven {
namespace {

using platform::ElevationOutcome;

TEST(Elevation, OnlyANonRootProgramStartsTheHelperAndRunsOnWhateverItsOutcome) {
  const struct {
    const char* what;
    bool administrator;
    ElevationOutcome outcome;
    bool elevated;
    int helper_starts;
  } cases[] = {
      {"root supervises the engine itself", true, ElevationOutcome::Started, true, 0},
      {"the prompt accepted", false, ElevationOutcome::Started, true, 1},
      {"the prompt declined", false, ElevationOutcome::Refused, false, 1},
      {"no pkexec", false, ElevationOutcome::Unavailable, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestPlatform platform;
    platform.administrator = c.administrator;
    platform.helper_outcome = c.outcome;
    EXPECT_EQ(app::elevate_engine(platform), c.elevated);
    EXPECT_EQ(platform.helper_starts, c.helper_starts);
  }
}

}  // namespace
}  // namespace korven
