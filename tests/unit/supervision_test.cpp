/*
 * Drives the start, stop and status of the sing-box engine against a scripted platform. A test
 * lists in runs the log text and the fate of the coming launches; a launch takes the next entry
 * and adds a child to children, while the platform records launches and waits and the runner
 * records kills and traffic blocks. The state shared by the calls holds the current child under
 * child_lock and the flags under flag_lock, so the tests read them under those locks. Runs and
 * children have to be set again before a new case, or a launch would take a leftover entry.
 */
#include <chrono>

#include "support/engine_fixture.hpp"
#include "support/file_mode.hpp"
#include "vpn/supervisor.hpp"

namespace korven {
namespace {

using namespace std::chrono_literals;
using Sleeps = std::vector<std::chrono::milliseconds>;

constexpr std::string_view kConfig = R"({"log":{"level":"info"}})";

// Puts an empty engine file and a small config in place before each test, so a start finds an
// engine to select. Tests of a missing engine remove the file again.
class SupervisionTest : public testing::EngineFixture {
 protected:
  SupervisionTest() {
    std::filesystem::create_directories(app_dir());
    testing::write_text(engine_path(), "");
    testing::write_text(config_path(), kConfig);
  }
  // Leaves out the last argument, so these starts ask for no traffic block; the tests that want
  // one call start_singbox themselves with true.
  Result<bool> start() { return vpn::start_singbox(state, context, document()); }
  // The document as the connect hands it over: the file it wrote, and its text.
  vpn::EngineDocument document() {
    text_ = testing::read_text(config_path());
    return {config_path(), text_};
  }

 private:
  // Kept in the fixture so that the text outlives the call to document(); the next call replaces
  // it.
  std::string text_;
};

TEST_F(SupervisionTest, StartsAfterTheWatchAndLogsTheSearch) {
  runs = {{"INFO[0000] sing-box started", kSurvives}};
  EXPECT_EQ(start(), Result<bool>(true));
  EXPECT_TRUE(is_running());
  EXPECT_TRUE(holds_child());
  // The first wait comes before the launch and the other four are the polls of the watch. An
  // engine still alive after the fourth poll counts as started.
  EXPECT_EQ(platform.sleeper_.sleeps(), (Sleeps{2000ms, 2000ms, 2000ms, 2000ms, 2000ms}));
  // The engine is killed by name once per attempt, even on a first start, to clear leftovers of an
  // earlier run.
  EXPECT_EQ(runner.kills, std::vector<std::string>{engine_name()});
  ASSERT_EQ(platform.launches.size(), 1u);
  EXPECT_EQ(platform.launches[0].program, engine_path());
  EXPECT_EQ(platform.launches[0].args, (std::vector<std::string>{"run", "-c", config_path().string()}));

  const std::string resources = (bin_dir() / "resources" / engine_name()).string();
  // The selection line quotes the path as a debug string: backslashes (Windows) doubled.
  std::string quoted;
  for (const char c : resources) quoted += c == '\\' ? std::string("\\\\") : std::string(1, c);
  // The first two candidates are the same path in this setup, so its line appears twice. The third
  // lies directly in the program's folder, where the fixture puts no engine.
  EXPECT_EQ(testing::read_text(app_dir() / "vpn_debug.log"),
            "=== VPN Connect ===\n"
            "Time: SystemTime { intervals: 133000000000000000 }\n"
            "  " +
                resources +
                " \u2014 OK\n"
                "  " +
                resources +
                " \u2014 OK\n"
                "  " +
                (bin_dir() / engine_name()).string() +
                " \u2014 not found\n"
                "Selected: Some(\"" +
                quoted +
                "\")\n"
                "Config preview: " +
                std::string(kConfig) + "\n");
  testing::expect_owner_only_file(app_dir() / "vpn_debug.log");
}

TEST_F(SupervisionTest, FailedStartsAreRetriedOnlyForKnownTrouble) {
  const std::string crashed = "sing-box crashed. Log:\n";
  const struct {
    const char* what;
    // The number in a run is how many polls the engine passes before it ends: with 0 it is gone at
    // the first poll, with 2 at the third. kSurvives outlasts the watch.
    std::vector<Run> runs;
    Result<bool> result;
    // The waits before the three attempts are 2, 3 and 5 seconds, each followed by 2 seconds per
    // poll. A TUN failure at the second poll and then a good start give 2, 2, 2, then 3 and four
    // times 2.
    Sleeps sleeps;
    // One cleanup per attempt, so this is also the number of attempts; it stops at three even when
    // the last log names a known trouble.
    std::size_t kills;
  } cases[] = {
      {"an unexplained exit at the first poll",
       {{"panic: boom", 0}},
       failure(crashed + "panic: boom"),
       {2000ms, 2000ms},
       1},
      {"an exit at the third poll", {{"exit", 2}}, failure(crashed + "exit"), {2000ms, 2000ms, 2000ms, 2000ms}, 1},
      {"resolver trouble on every attempt",
       {{"lookup dns: failed", 0}, {"lookup dns: failed", 0}, {"dns again", 0}},
       failure(crashed + "dns again"),
       {2000ms, 2000ms, 3000ms, 2000ms, 5000ms, 2000ms},
       3},
      {"TUN trouble, then a start",
       {{"configure tun interface: busy", 1}, {"", kSurvives}},
       true,
       {2000ms, 2000ms, 2000ms, 3000ms, 2000ms, 2000ms, 2000ms, 2000ms},
       2},
      {"two failures, then a start on the last attempt",
       {{"i/o timeout", 0}, {"wintun: gone", 0}, {"", kSurvives}},
       true,
       {2000ms, 2000ms, 3000ms, 2000ms, 5000ms, 2000ms, 2000ms, 2000ms, 2000ms},
       3},
      {"phrases match case-sensitively",
       {{"DNS Timed Out", 0}},
       failure(crashed + "DNS Timed Out"),
       {2000ms, 2000ms},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own platform, runner and state, because the recorded waits, launches and
    // kills only add up and are compared in full. The launcher is taken over from the fixture, so
    // children still come from runs.
    testing::TestPlatform fresh;
    fresh.roaming_dir = platform.roaming_dir;
    fresh.executable = platform.executable;
    fresh.launcher = platform.launcher;
    const AppContext fresh_context{fresh};
    testing::TestRunner fresh_runner(fresh);
    vpn::VpnState fresh_state(fresh_runner);
    runs = c.runs;
    children.clear();

    EXPECT_EQ(vpn::start_singbox(fresh_state, fresh_context, document()), c.result);
    EXPECT_EQ(fresh.sleeper_.sleeps(), c.sleeps);
    EXPECT_EQ(fresh_runner.kills.size(), c.kills);
    EXPECT_EQ(fresh.launches.size(), children.size());
    std::lock_guard lock(fresh_state.flag_lock);
    EXPECT_EQ(fresh_state.is_running, c.result.has_value());
  }
}

TEST_F(SupervisionTest, EveryKnownPhraseLeadsToARelaunch) {
  for (const char* phrase :
       {"Cannot create a file", "already exists", "configure tun interface", "wintun", "dns", "resolve", "timeout"}) {
    SCOPED_TRACE(phrase);
    // The phrase stands in the middle of the log line, so it has to be found as a part of the
    // text. The first engine ends at the first poll and the second lives, so two children prove
    // the relaunch.
    runs = {{std::string("x ") + phrase + " y", 0}, {"", kSurvives}};
    children.clear();
    EXPECT_EQ(start(), Result<bool>(true));
    EXPECT_EQ(children.size(), 2u);
    // Ends the surviving engine, so that the next phrase begins with no child held.
    vpn::stop_singbox(state, context);
  }
}

TEST_F(SupervisionTest, TheCrashTextQuotesTheLogTailOnWholeCharacters) {
  // In the third case U+0444 takes two bytes, which makes 801 in all. The last 800 would begin
  // with its second byte, so the quote starts one byte later, with 799 letters.
  const std::string a800(800, 'a');
  const struct {
    std::string log;
    std::string quoted;
  } cases[] = {
      {a800, a800},                                 // exactly 800 bytes: whole
      {"b" + a800, a800},                           // 801 bytes: the first byte goes
      {"\u0444" + a800.substr(1), a800.substr(1)},  // the cut falls inside a character: it moves forward
      {"\xff broken", ""},                          // not UTF-8: nothing to quote
  };
  for (const auto& c : cases) {
    // One run is enough, since none of these logs holds a phrase that leads to a retry.
    runs = {{c.log, 0}};
    children.clear();
    EXPECT_EQ(start(), Result<bool>(failure("sing-box crashed. Log:\n" + c.quoted)));
  }
}

TEST_F(SupervisionTest, AStopOvertakingAStartLeavesNothingRunning) {
  // No count of waits can equal this value, so the stop is left to the launcher below and the
  // sleep hook stays quiet.
  constexpr int kInLaunch = -1;
  const struct {
    const char* what;
    std::vector<Run> runs;
    int stop_after_sleep;  // the stop runs right after this many waits, or inside the launch
    std::size_t launches;
    // The closing 500ms is the stop's own wait after its kill; what stands before it are the waits
    // of the start. Nothing follows it, so the start gives up without another wait.
    Sleeps sleeps;
    bool engine_killed;  // an engine of this start was running when the stop came
  } cases[] = {
      {"in the wait before the launch", {{"", kSurvives}}, 1, 0, {2000ms, 500ms}, false},
      {"while the engine is being launched", {{"", kSurvives}}, kInLaunch, 1, {2000ms, 500ms}, true},
      {"in the watch", {{"INFO[0000] sing-box started", kSurvives}}, 3, 1, {2000ms, 2000ms, 2000ms, 500ms}, true},
      {"in the last poll of the watch", {{"", kSurvives}}, 5, 1, {2000ms, 2000ms, 2000ms, 2000ms, 2000ms, 500ms}, true},
      {"in the wait before a relaunch",
       {{"dns: lookup failed", 0}, {"", kSurvives}},
       3,
       1,
       {2000ms, 2000ms, 3000ms, 500ms},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TestPlatform fresh;
    fresh.roaming_dir = platform.roaming_dir;
    fresh.executable = platform.executable;
    const AppContext fresh_context{fresh};
    testing::TestRunner fresh_runner(fresh);
    vpn::VpnState fresh_state(fresh_runner);
    runs = c.runs;
    children.clear();
    bool stopped = false;
    const auto stop = [&] {
      if (stopped) return;
      // Set before the call, because the stop itself waits through the same sleeper and so comes
      // back into the hook while it is still running.
      stopped = true;
      vpn::stop_singbox(fresh_state, fresh_context);
    };
    fresh.launcher = [&](const platform::LaunchOptions&) {
      // The child exists, but the launch has not returned, so the state does not hold it yet and
      // the stop cannot find it there. The start has to notice the stop afterwards and end this
      // engine itself.
      auto child = next_child();
      if (c.stop_after_sleep == kInLaunch) stop();
      return child;
    };
    fresh.sleeper_.on_sleep = [&] {
      if (fresh.sleeper_.sleeps().size() == static_cast<std::size_t>(c.stop_after_sleep)) stop();
    };

    EXPECT_EQ(vpn::start_singbox(fresh_state, fresh_context, document()),
              Result<bool>(failure(std::string(vpn::kConnectionStoppedText))));
    EXPECT_EQ(fresh.launches.size(), c.launches);
    EXPECT_EQ(fresh.sleeper_.sleeps(), c.sleeps);
    for (const auto& child : children) EXPECT_TRUE(child->ended);
    // Guards the back() below as well: a stop before the first launch leaves children empty.
    if (c.engine_killed) {
      EXPECT_TRUE(children.back()->killed) << "the start's own engine was ended";
    }
    std::lock_guard child_lock(fresh_state.child_lock);
    EXPECT_EQ(fresh_state.process, nullptr);
    std::lock_guard flag_lock(fresh_state.flag_lock);
    EXPECT_FALSE(fresh_state.is_running);
  }
}

TEST_F(SupervisionTest, AStopAfterAStartDoesNotReachTheNextStart) {
  // This stop comes while no start is under way. It must leave no mark behind, or the next start
  // would end at once with the stopped text.
  vpn::stop_singbox(state, context);
  runs = {{"", kSurvives}};
  EXPECT_EQ(start(), Result<bool>(true));
  EXPECT_TRUE(is_running());
}

TEST_F(SupervisionTest, StatusNoticesAnExitOnce) {
  runs = {{"", kSurvives}};
  ASSERT_EQ(start(), Result<bool>(true));
  EXPECT_TRUE(vpn::singbox_status(state));
  children[0]->ended = true;
  EXPECT_FALSE(vpn::singbox_status(state));
  EXPECT_FALSE(is_running());
  EXPECT_FALSE(holds_child());
  // By now the child has been dropped, so there is nothing left to ask and the answer stays false.
  EXPECT_FALSE(vpn::singbox_status(state));
}

// An engine nobody can answer for (its helper gone) is not a connection: the status fails closed.
TEST_F(SupervisionTest, AFailedQueryCountsAsAnEndedEngine) {
  runs = {{"", kSurvives}};
  ASSERT_EQ(start(), Result<bool>(true));
  // The engine has not ended here; only the question fails. The status must still drop the child
  // and clear the flag as it does after an exit.
  children[0]->query_fails = true;
  EXPECT_FALSE(vpn::singbox_status(state));
  EXPECT_FALSE(is_running());
  EXPECT_FALSE(holds_child());
}

TEST_F(SupervisionTest, AStartReplacingAHeldChildEndsIt) {
  // The test shares the control with the fake child, so it can still see what was done to it after
  // the state has let the child go.
  auto earlier = std::make_shared<testing::FakeChildControl>();
  state.process = std::make_unique<testing::FakeChild>(earlier);
  runs = {{"", kSurvives}};
  ASSERT_EQ(start(), Result<bool>(true));
  EXPECT_TRUE(earlier->killed);
  EXPECT_FALSE(earlier->released);
}

TEST_F(SupervisionTest, StopEndsTheChildKillsLeftoversAndClearsTheFlag) {
  runs = {{"", kSurvives}};
  ASSERT_EQ(start(), Result<bool>(true));
  vpn::stop_singbox(state, context);
  EXPECT_TRUE(children[0]->killed);
  EXPECT_FALSE(holds_child());
  EXPECT_FALSE(is_running());

  testing::TestPlatform idle;
  idle.executable = platform.executable;
  const AppContext idle_context{idle};
  testing::TestRunner idle_runner(idle);
  vpn::VpnState idle_state(idle_runner);
  // The flag is set by hand with no child behind it. The stop must still kill by name, wait and
  // clear the flag, so its cleanup cannot depend on holding a child.
  idle_state.is_running = true;
  vpn::stop_singbox(idle_state, idle_context);
  EXPECT_EQ(idle_runner.kills, std::vector<std::string>{engine_name()});
  EXPECT_EQ(idle.sleeper_.sleeps(), Sleeps{500ms});
  EXPECT_FALSE(idle_state.is_running);
}

TEST_F(SupervisionTest, WithoutAnEngineNothingIsLaunchedOrKilled) {
  std::filesystem::remove(engine_path());
  EXPECT_EQ(start(),
            Result<bool>(failure(engine_name() + " not found! Debug log: " + (app_dir() / "vpn_debug.log").string())));
  const std::string log = testing::read_text(app_dir() / "vpn_debug.log");
  const std::string resources = (bin_dir() / "resources" / engine_name()).string();
  EXPECT_NE(log.find("  " + resources + " \u2014 not found\n  " + resources + " \u2014 not found\n  " +
                     (bin_dir() / engine_name()).string() + " \u2014 not found\nSelected: None\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(platform.launches.empty());
  // The search for an engine comes before the cleanup and the first wait, so a start that finds
  // none leaves running processes alone.
  EXPECT_TRUE(runner.kills.empty());
  EXPECT_TRUE(platform.sleeper_.sleeps().empty());
}

TEST_F(SupervisionTest, UnknownFoldersGiveEmptyCandidatesAndTheCurrentDirectory) {
  platform.executable = failure("no executable");
  platform.roaming_dir = failure("no home");
  const auto previous = std::filesystem::current_path();
  // With no home folder the log goes to the current directory, so that is moved to the temporary
  // folder for the start and put back before the checks.
  std::filesystem::current_path(tmp.path());
  const auto result = start();
  std::filesystem::current_path(previous);
  EXPECT_EQ(result, Result<bool>(failure(engine_name() + " not found! Debug log: " +
                                         (std::filesystem::path(".") / "vpn_debug.log").string())));
  const std::string log = testing::read_text(tmp.path() / "vpn_debug.log");
  // An unknown program folder gives empty paths, so a line is the two-space indent, nothing, and
  // the space before the dash: three spaces in a row.
  EXPECT_NE(log.find("\n   \u2014 not found\n   \u2014 not found\n   \u2014 not found\nSelected: None\n"),
            std::string::npos)
      << log;
}

TEST_F(SupervisionTest, TheConfigPreviewIsCutOnACharacterAndLeftOutWhenUnreadable) {
  runs = {{"", kSurvives}, {"", kSurvives}, {"", kSurvives}};
  // U+0444 fills bytes 500 and 501, so a cut at 500 bytes would split it. The preview steps back
  // to 499 letters, where the log tail in a crash text moves forward instead.
  const std::string a499(499, 'a');
  const struct {
    std::string config;  // empty: no file
    std::string preview_line;
  } cases[] = {
      {a499 + "\u0444tail", "Config preview: " + a499 + "\n"},
      {"{\"x\":\"\xff\"}", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(config_path());
    if (!c.config.empty()) testing::write_text(config_path(), c.config);
    ASSERT_EQ(start(), Result<bool>(true));
    const std::string log = testing::read_text(app_dir() / "vpn_debug.log");
    if (c.preview_line.empty())
      EXPECT_EQ(log.find("Config preview:"), std::string::npos);
    else
      EXPECT_TRUE(log.ends_with(c.preview_line)) << log;
    vpn::stop_singbox(state, context);
  }
  // A config that cannot be previewed costs only its line in the log: all three starts still
  // launch the engine.
  EXPECT_EQ(platform.launches.size(), 3u);
}

TEST_F(SupervisionTest, LaunchAndLogFailuresCarryTheSystemText) {
  platform.launcher = nullptr;  // the real launch: the engine file is not executable
  EXPECT_EQ(start(), Result<bool>(failure("Failed to start sing-box: Permission denied (os error 13)")));
  EXPECT_FALSE(holds_child());

  std::filesystem::remove(app_dir() / "singbox.log");
  std::filesystem::create_directory(app_dir() / "singbox.log");
  // The engine file is still not executable, yet the log's error is the one reported, so the log
  // must be opened before the launch is tried.
  EXPECT_EQ(start(), Result<bool>(failure("Cannot create singbox log: Is a directory (os error 21)")));
  EXPECT_FALSE(is_running());
}

TEST_F(SupervisionTest, TheBlockComesBeforeTheLaunchStaysWhileTheEngineIsDownAndGoesWithTheStop) {
  runs = {{"", kSurvives}};
  ASSERT_EQ(vpn::start_singbox(state, context, document(), true), Result<bool>(true));
  EXPECT_EQ(runner.blocks, std::vector<std::string>{"block"});
  children[0]->ended = true;  // killed or crashed
  // Noticing the exit clears the running state but must not lift the block, or traffic would leave
  // outside the VPN just when the engine is down. The list of blocks therefore stays as it was.
  EXPECT_FALSE(vpn::singbox_status(state));
  EXPECT_EQ(runner.blocks, std::vector<std::string>{"block"});
  vpn::stop_singbox(state, context);
  EXPECT_EQ(runner.blocks, (std::vector<std::string>{"block", "lift"}));
}

TEST_F(SupervisionTest, AFailedBlockFailsTheStartWithItsTextAndLaunchesNothing) {
  runner.block_failure = "nftables refused the rules";
  runs = {{"", kSurvives}};
  EXPECT_EQ(vpn::start_singbox(state, context, document(), true),
            Result<bool>(failure("Cannot block traffic outside the VPN: nftables refused the rules")));
  EXPECT_TRUE(platform.launches.empty());
  EXPECT_FALSE(is_running());
  // Without the block asked for (the user's choice), none is tried, and
  // one kept from an earlier connection whose engine ended is lifted.
  runner.block_failure.reset();
  EXPECT_EQ(start(), Result<bool>(true));
  // The refused block was not recorded, so the list holds only the lift that a start without a
  // block asks for.
  EXPECT_EQ(runner.blocks, std::vector<std::string>{"lift"});
}

// What the tray says: the block holds while no engine runs from the engine's end, through a
// failed retry, until a start succeeds or the stop lifts it; never while an engine runs, never
// without a block.
TEST_F(SupervisionTest, TheListenerHearsWhenTheBlockHoldsWithoutAnEngine) {
  std::vector<bool> heard;
  state.on_blocked_without_engine = [&heard](bool blocked) { heard.push_back(blocked); };
  const auto blocked = [&] {
    std::lock_guard lock(state.flag_lock);
    return state.blocked_without_engine;
  };
  // Entries go by launch, not by call. "panic: boom" is no known trouble, so the second start uses
  // just one entry and the third start's engine is children[2].
  runs = {{"", kSurvives}, {"panic: boom", 0}, {"", kSurvives}, {"", kSurvives}, {"", kSurvives}};
  ASSERT_EQ(vpn::start_singbox(state, context, document(), true), Result<bool>(true));
  EXPECT_FALSE(blocked());
  children[0]->ended = true;  // killed or crashed
  EXPECT_FALSE(vpn::singbox_status(state));
  EXPECT_TRUE(blocked());
  EXPECT_FALSE(vpn::start_singbox(state, context, document(), true).has_value());  // the retry fails
  EXPECT_TRUE(blocked());
  ASSERT_EQ(vpn::start_singbox(state, context, document(), true), Result<bool>(true));
  EXPECT_FALSE(blocked());
  children[2]->ended = true;
  EXPECT_FALSE(vpn::singbox_status(state));
  vpn::stop_singbox(state, context);  // lifts it
  EXPECT_FALSE(blocked());
  // The listener hears changes only: true when the first engine ends, false at the successful
  // start, true at the next exit, false at the stop. The failed retry in between adds nothing,
  // because the block held before and after it.
  EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));

  // Unblocked by the user's choice: an ended engine blocks nothing.
  ASSERT_EQ(start(), Result<bool>(true));
  children[3]->ended = true;
  EXPECT_FALSE(vpn::singbox_status(state));
  EXPECT_FALSE(blocked());
  EXPECT_EQ(heard.size(), 4u);
}

}  // namespace
}  // namespace korven
