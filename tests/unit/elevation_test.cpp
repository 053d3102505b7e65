/*
 * Runs app::elevate_engine against a fake platform and counting runner factories, once per row of
 * a table. A root program must get a runner without the helper being started; any other program
 * starts the helper once. When that yields no runner, the result must still carry one, marked as
 * not elevated.
 */
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "support/test_platform.hpp"
#include "support/test_runner.hpp"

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
    int helper_starts = 0;
    // The return type is spelled out because the two returns, nullptr and a unique_ptr to
    // TestRunner, would not deduce to one type.
    const app::EngineRunners runners{.elevated = [&]() -> std::unique_ptr<vpn::EngineRunner> {
                                       ++helper_starts;
                                       // A refused prompt and a missing pkexec both reach
                                       // elevate_engine as a null runner.
                                       if (c.outcome != ElevationOutcome::Started) return nullptr;
                                       return std::make_unique<testing::TestRunner>(platform);
                                     },
                                     .direct = [&] { return std::make_unique<testing::TestRunner>(platform); }};
    const app::ElevatedEngine engine = app::elevate_engine(platform, runners);
    EXPECT_EQ(engine.elevated, c.elevated);
    EXPECT_NE(engine.runner, nullptr);
    EXPECT_EQ(helper_starts, c.helper_starts);
  }
}

}  // namespace
}  // namespace korven
