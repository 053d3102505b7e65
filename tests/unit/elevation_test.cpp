#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "support/scoped_env.hpp"
#include "support/test_platform.hpp"

namespace korven {
namespace {

using app::ElevationStep;
using platform::RelaunchOutcome;

TEST(Elevation, AdministratorContinuesWithoutRelaunch) {
  testing::TestPlatform platform;
  platform.administrator = true;
  platform.relaunch_outcome = RelaunchOutcome::Started;
  EXPECT_EQ(app::check_elevation(platform, std::vector<std::string>{"a"}), ElevationStep::Continue);
  EXPECT_TRUE(platform.relaunches.empty());
}

TEST(Elevation, RelaunchOutcomeDecidesWhetherThisProcessHandsOver) {
  const struct {
    RelaunchOutcome outcome;
    ElevationStep expected;
  } cases[] = {
      {RelaunchOutcome::Started, ElevationStep::HandOver},
      {RelaunchOutcome::Refused, ElevationStep::Continue},
      {RelaunchOutcome::Unavailable, ElevationStep::Continue},
  };
  for (const auto& c : cases) {
    testing::TestPlatform platform;
    platform.administrator = false;
    platform.executable = std::filesystem::path("/opt/korven/korven");
    platform.relaunch_outcome = c.outcome;
    const std::vector<std::string> args = {"--flag", "two words", ""};
    EXPECT_EQ(app::check_elevation(platform, args), c.expected);
    ASSERT_EQ(platform.relaunches.size(), 1u);
    EXPECT_EQ(platform.relaunches[0].executable, "/opt/korven/korven");
    EXPECT_EQ(platform.relaunches[0].args, args);  // passed on as they came, none re-quoted
  }
}

TEST(Elevation, UnknownExecutablePathContinuesSilently) {
  testing::TestPlatform platform;
  platform.administrator = false;
  platform.executable = Result<std::filesystem::path>(failure("gone"));
  platform.relaunch_outcome = RelaunchOutcome::Started;
  EXPECT_EQ(app::check_elevation(platform, {}), ElevationStep::Continue);
  EXPECT_TRUE(platform.relaunches.empty());
}

TEST(Elevation, HandOverEndsWithStatusZeroBeforeBuildingAnything) {
  testing::TestPlatform platform;
  platform.administrator = false;
  platform.executable = std::filesystem::path("/opt/korven/korven");
  platform.relaunch_outcome = RelaunchOutcome::Started;
  // With no display the shell could not be built; status 0 shows nothing was attempted.
  const testing::ScopedEnv no_display("DISPLAY", nullptr);
  const testing::ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(app::run_application(platform, {}), 0);
}

}  // namespace
}  // namespace korven
