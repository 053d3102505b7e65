// The four VPN commands called from several threads in a random order, against the failing
// engine launched for real (it stays up until killed); now and then an engine process dies. After every round
// (a quiet point: no command running) the state must tell the truth about the processes:
// get_vpn_status is true exactly when one engine process runs, and none of our children is a
// zombie. After the last disconnect no engine is left. Waits are the supervision's own, shortened
// by a fixed factor so that a thousand operations take seconds, and no command may take longer
// than its own waits allow.
//
// KORVEN_INTERLEAVING_OPERATIONS (default 120) and KORVEN_INTERLEAVING_SEED (default: from the
// clock) steer a run; the seed is printed with every failure, so a failing order can be replayed.
// Run it in a private PID namespace (CTest does, as root): orphans are then ours to see.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "support/engine_fixture.hpp"
#include "vpn/commands.hpp"

namespace korven {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 4;
constexpr int kTimeScale = 100;  // 2 s of the supervision's waits take 20 ms here
// The most a command may wait by its own timings: three launch delays and three watch periods
// for a connect, the settling pause for a disconnect, nothing for a status check.
constexpr std::chrono::milliseconds kConnectWaits = 2000ms + 3000ms + 5000ms + 3 * 4 * 2000ms;
constexpr std::chrono::milliseconds kDisconnectWaits = 500ms;
// Launching, killing and reaping processes on a loaded machine (or under a sanitizer) on top.
constexpr std::chrono::milliseconds kWorkAllowance = 10s;

std::uint64_t number_from_env(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : fallback;
}

// Real sleeps, shortened; every thread's own waits are added up so a command can be held to them.
class ScaledSleeper final : public platform::Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override {
    waited_ += duration;
    std::this_thread::sleep_for(duration / kTimeScale);
  }
  static std::chrono::milliseconds take_waited() { return std::exchange(waited_, 0ms); }

 private:
  static thread_local std::chrono::milliseconds waited_;
};
thread_local std::chrono::milliseconds ScaledSleeper::waited_{0};

class ScaledPlatform final : public testing::TestPlatform {
 public:
  platform::Sleeper& sleeper() override { return sleeper_; }

 private:
  ScaledSleeper sleeper_;
};

struct ProcessInfo {
  pid_t pid;
  pid_t parent;
  char state;
  std::string exe;
  bool dying = false;  // a kill is pending: as good as ended, the kernel has yet to get to it
};

std::vector<ProcessInfo> processes() {
  std::vector<ProcessInfo> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    ProcessInfo info{std::stoi(name), 0, '?', {}, false};
    rest >> info.state >> info.parent;
    std::error_code error;
    info.exe = std::filesystem::read_symlink(entry.path() / "exe", error).filename();
    std::ifstream status(entry.path() / "status");
    for (std::string field; std::getline(status, field);)
      if ((field.starts_with("SigPnd:") || field.starts_with("ShdPnd:")) &&
          (std::stoull(field.substr(7), nullptr, 16) & (1ULL << (SIGKILL - 1))) != 0)
        info.dying = true;
    found.push_back(std::move(info));
  }
  return found;
}

// Ends an engine as a crash would, and waits (boundedly) until it no longer runs, so that the
// next quiet point does not see it half dead.
void end_and_wait(pid_t pid) {
  ::kill(pid, SIGKILL);
  for (int i = 0; i < 400; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return;
    const auto close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return;
    std::this_thread::sleep_for(5ms);
  }
}

const vpn::VpnConfig kRecord{"", "vpn.example.org", 443, "uuid-1", "key", "6ba8", "www.microsoft.com"};

class VpnCommandsInterleavingTest : public testing::EngineFixture {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(KORVEN_FAILING_ENGINE)) GTEST_SKIP() << "the failing engine was not built";
  }
  void TearDown() override {
    for (const ProcessInfo& process : engines()) ::kill(process.pid, SIGKILL);
  }

  // Live engine processes (zombies do not run).
  std::vector<ProcessInfo> engines() {
    std::vector<ProcessInfo> alive;
    for (ProcessInfo& process : processes())
      if (process.exe.starts_with(engine_name()) && process.state != 'Z' && !process.dying) alive.push_back(process);
    return alive;
  }
  std::vector<ProcessInfo> zombie_children() {
    std::vector<ProcessInfo> zombies;
    for (ProcessInfo& process : processes())
      if (process.parent == ::getpid() && process.state == 'Z') zombies.push_back(process);
    return zombies;
  }

  ScaledPlatform scaled;
  AppContext scaled_context{scaled};
};

TEST_F(VpnCommandsInterleavingTest, StatusAgreesWithTheProcessesAtEveryQuietPoint) {
  const std::uint64_t operations = number_from_env("KORVEN_INTERLEAVING_OPERATIONS", 120);
  const std::uint64_t seed =
      number_from_env("KORVEN_INTERLEAVING_SEED", static_cast<std::uint64_t>(Clock::now().time_since_epoch().count()));
  SCOPED_TRACE("KORVEN_INTERLEAVING_SEED=" + std::to_string(seed));
  scaled.roaming_dir = platform.roaming_dir;
  scaled.executable = platform.executable;
  runner.inner = engine_runners::make_direct_runner(scaled);  // real launches, at the scaled pace
  std::filesystem::copy_file(KORVEN_FAILING_ENGINE, bin_dir() / "resources" / scaled.executable_file_name("sing-box"));
  ASSERT_EQ(scaled.executable_file_name("sing-box"), engine_name());

  std::mutex failures_lock;  // guards failures
  std::vector<std::string> failures;
  auto fail = [&](std::string text) {
    std::lock_guard guard(failures_lock);
    failures.push_back(std::move(text));
  };

  // One operation: a command, held to its own waits, or the death of a running engine.
  auto operate = [&](std::mt19937_64& random) {
    const int choice = static_cast<int>(random() % 100);
    ScaledSleeper::take_waited();
    const auto started = Clock::now();
    std::string name;
    std::chrono::milliseconds allowed{0};
    if (choice < 25) {
      name = "connect_vpn";
      allowed = kConnectWaits;
      (void)vpn::connect_vpn(kRecord, state, scaled_context);
    } else if (choice < 40) {
      name = "connect_vpn_with_config";
      allowed = kConnectWaits;
      (void)vpn::connect_vpn_with_config(R"({"log":{"level":"info"}})", state, scaled_context);
    } else if (choice < 65) {
      name = "disconnect_vpn";
      allowed = kDisconnectWaits;
      (void)vpn::disconnect_vpn(state, scaled_context);
    } else if (choice < 92) {
      name = "get_vpn_status";
      (void)vpn::get_vpn_status(state, scaled_context);
    } else {
      const auto running = engines();
      if (!running.empty()) end_and_wait(running[random() % running.size()].pid);
      return;
    }
    const auto waited = ScaledSleeper::take_waited();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    if (waited > allowed) fail(name + " waited " + std::to_string(waited.count()) + " ms of its own timings");
    if (took > allowed / kTimeScale + kWorkAllowance) fail(name + " took " + std::to_string(took.count()) + " ms");
  };

  std::atomic<std::uint64_t> taken{0};  // operations handed out
  std::atomic<std::uint64_t> done{0};   // operations finished
  bool finished = false;                // decided at a quiet point, while every thread waits
  int quiet_points = 0;
  std::vector<std::string> findings;
  auto quiet_point = [&]() noexcept {
    ++quiet_points;
    finished = done.load() >= operations;
    const bool status = *vpn::get_vpn_status(state, scaled_context);  // also reaps an ended child
    const auto running = engines();
    std::ostringstream at;
    at << "quiet point " << quiet_points << " after " << done.load() << " operations: ";
    if (status != (running.size() == 1) || running.size() > 1)
      findings.push_back(at.str() + "get_vpn_status " + (status ? "true" : "false") + " with " +
                         std::to_string(running.size()) + " engine processes running");
    if (const auto zombies = zombie_children(); !zombies.empty())
      findings.push_back(at.str() + std::to_string(zombies.size()) + " zombie children");
  };

  std::barrier round(kThreads, quiet_point);
  std::vector<std::jthread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937_64 random(seed + static_cast<std::uint64_t>(t));
      for (;;) {
        const int batch = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < batch && taken.fetch_add(1) < operations; ++i) {
          operate(random);
          done.fetch_add(1);
        }
        round.arrive_and_wait();
        if (finished) return;
      }
    });
  }
  threads.clear();

  EXPECT_EQ(vpn::disconnect_vpn(state, scaled_context), Result<bool>(true));
  EXPECT_EQ(vpn::get_vpn_status(state, scaled_context), Result<bool>(false));
  EXPECT_TRUE(engines().empty()) << "engine processes left after the last disconnect";
  EXPECT_TRUE(zombie_children().empty()) << "zombie children after the last disconnect";
  for (const std::string& failure : failures) ADD_FAILURE() << failure;
  for (const std::string& finding : findings) ADD_FAILURE() << finding;
  std::printf("%llu operations, %d quiet points, seed %llu\n", static_cast<unsigned long long>(operations),
              quiet_points, static_cast<unsigned long long>(seed));
}

}  // namespace
}  // namespace korven
