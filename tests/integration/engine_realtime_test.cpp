// The supervision against the stand-in engine in real time: a few runs, each taking seconds.
// Each test process gives the engine a name of its own, so these runs never kill each other's.
#include <signal.h>
#include <stdlib.h>

#include <thread>

#include "support/engine_fixture.hpp"
#include "vpn/commands.hpp"

namespace korven {
namespace {

using namespace std::chrono_literals;

std::filesystem::path stand_in_engine() {
  for (const char* folder : {"resources", "stand-in-engine"}) {
    const auto path = std::filesystem::path(KORVEN_BINARY_DIR) / folder / "sing-box";
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

const vpn::VpnConfig kRecord{"", "vpn.example.org", 443, "uuid-1", "key", "6ba8", "www.microsoft.com"};

class EngineRealTimeTest : public testing::EngineFixture {
 protected:
  void SetUp() override {
    if (stand_in_engine().empty()) GTEST_SKIP() << "the stand-in engine was not built";
    platform.real_time = true;
    platform.launcher = nullptr;
    std::filesystem::copy_file(stand_in_engine(), engine_path());
  }
  void TearDown() override {
    (void)platform.LinuxPlatform::kill_by_executable_name(engine_name());
    ::unsetenv("KORVEN_STAND_IN_EXIT_AFTER");
    ::unsetenv("KORVEN_STAND_IN_EXIT_PHRASE");
  }

  int held_pid() {
    std::lock_guard lock(state.child_lock);
    return state.process ? state.process->pid() : 0;
  }
};

TEST_F(EngineRealTimeTest, ConnectsStaysUpAndDisconnects) {
  ASSERT_EQ(vpn::connect_vpn(kRecord, state, context), Result<bool>(true));
  const int pid = held_pid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename(), engine_name());
  const std::string log = testing::read_text(app_dir() / "singbox.log");
  EXPECT_NE(log.find("tunnels nothing"), std::string::npos) << log;
  EXPECT_NE(log.find("INFO[0000] sing-box started"), std::string::npos) << log;
  EXPECT_EQ(vpn::get_vpn_status(state, context), Result<bool>(true));

  EXPECT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
  EXPECT_EQ(vpn::get_vpn_status(state, context), Result<bool>(false));
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST_F(EngineRealTimeTest, TextThatIsNotJsonEndsInTheCrashText) {
  const auto result = vpn::connect_vpn_with_config("not json", state, context);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("sing-box crashed. Log:\nNOTICE: ")) << result.error();
  EXPECT_NE(result.error().find("FATAL[0000] decode config at " + config_path().string()), std::string::npos)
      << result.error();
  EXPECT_EQ(platform.launches.size(), 1u);
  EXPECT_EQ(held_pid(), 0);
}

TEST_F(EngineRealTimeTest, AnExitAfterTheWatchIsSeenByTheStatusCheck) {
  // Well after the 8 s watch, so a loaded machine still sees the start succeed first.
  ::setenv("KORVEN_STAND_IN_EXIT_AFTER", "13", 1);
  ::setenv("KORVEN_STAND_IN_EXIT_PHRASE", "FATAL[0013] connection lost", 1);
  ASSERT_EQ(vpn::connect_vpn(kRecord, state, context), Result<bool>(true));
  // The engine ends a little after the watch; wait for that, boundedly.
  bool running = true;
  for (int i = 0; i < 100 && running; ++i) {
    std::this_thread::sleep_for(250ms);
    running = *vpn::get_vpn_status(state, context);
  }
  EXPECT_FALSE(running);
  EXPECT_EQ(held_pid(), 0);
  EXPECT_NE(testing::read_text(app_dir() / "singbox.log").find("connection lost"), std::string::npos);
}

}  // namespace
}  // namespace korven
