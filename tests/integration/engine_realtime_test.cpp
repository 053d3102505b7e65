// The supervision in real time: a few runs, each taking seconds. The failing engine stands in
// where the engine has to stay up or end on cue without opening a TUN device (these tests run
// in the machine's own network namespace); real sing-box shows that it accepts the same documents
// and how it refuses one. Each test runs its own copy of the engine, so leftover clean-up never
// ends another run's.
#include <signal.h>
#include <stdlib.h>

#include <cstdlib>
#include <thread>

#include "support/engine_fixture.hpp"
#include "vpn/commands.hpp"
#include "vpn/local_config.hpp"

namespace korven {
namespace {

using namespace std::chrono_literals;

const vpn::VpnConfig kRecord{"",
                             "vpn.example.org",
                             443,
                             "b5c0a3c6-5d2e-4f4a-9a1b-3c7e2f1d0a99",
                             "jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0",
                             "6ba8",
                             "www.microsoft.com"};

class EngineRealTimeTest : public testing::EngineFixture {
 protected:
  void SetUp() override {
    platform.real_time = true;
    platform.launcher = nullptr;
  }
  void TearDown() override {
    (void)runner.inner->end_leftovers(engine_path());
    ::unsetenv("KORVEN_FAILING_ENGINE_EXIT_AFTER");
    ::unsetenv("KORVEN_FAILING_ENGINE_PHRASE");
  }

  void install(const char* engine) { std::filesystem::copy_file(engine, engine_path()); }

  int held_pid() {
    std::lock_guard lock(state.child_lock);
    return state.process ? state.process->pid() : 0;
  }
};

// What real sing-box says about a document: its exit status of `check`, and its output.
struct Check {
  int status;
  std::string output;
};
Check real_engine_check(const std::filesystem::path& document, const std::filesystem::path& work) {
  const auto output = work / "check.log";
  const std::string command =
      "'" + std::string(KORVEN_SING_BOX) + "' check -c '" + document.string() + "' >'" + output.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing::read_text(output)};
}

// The document the next test runs on the failing engine is one real sing-box accepts.
TEST_F(EngineRealTimeTest, RealEngineAcceptsTheLocalDocument) {
  const auto document = tmp.path() / "local.json";
  testing::write_text(document, vpn::build_local_config(kRecord));
  const Check check = real_engine_check(document, tmp.path());
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST_F(EngineRealTimeTest, ConnectsStaysUpAndDisconnects) {
  install(KORVEN_FAILING_ENGINE);
  ASSERT_EQ(vpn::connect_vpn(kRecord, state, context), Result<bool>(true));
  const int pid = held_pid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe").filename(), engine_name());
  const std::string log = testing::read_text(app_dir() / "singbox.log");
  EXPECT_NE(log.find("INFO[0000] failing engine started"), std::string::npos) << log;
  EXPECT_EQ(vpn::get_vpn_status(state, context), Result<bool>(true));

  EXPECT_EQ(vpn::disconnect_vpn(state, context), Result<bool>(true));
  EXPECT_EQ(vpn::get_vpn_status(state, context), Result<bool>(false));
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

// A document the allow-list passes but the engine itself rejects: the engine's own words.
TEST_F(EngineRealTimeTest, ADocumentTheEngineRejectsEndsInTheCrashText) {
  install(KORVEN_SING_BOX);
  const auto result = vpn::connect_vpn_with_config(R"({"log":{"level":"loud"}})", state, context);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("sing-box crashed. Log:\n")) << result.error();
  EXPECT_NE(result.error().find("unknown log level: loud"), std::string::npos) << result.error();
  EXPECT_EQ(platform.launches.size(), 1u);
  EXPECT_EQ(held_pid(), 0);
}

TEST_F(EngineRealTimeTest, AnExitAfterTheWatchIsSeenByTheStatusCheck) {
  install(KORVEN_FAILING_ENGINE);
  // Well after the 8 s watch, so a loaded machine still sees the start succeed first.
  ::setenv("KORVEN_FAILING_ENGINE_EXIT_AFTER", "13", 1);
  ::setenv("KORVEN_FAILING_ENGINE_PHRASE", "FATAL[0013] connection lost", 1);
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
