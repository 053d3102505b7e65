#pragma once
// The real Linux platform with the parts a test must control replaced: time does not pass
// unless the test says so, and elevation answers what the test sets.
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/linux/linux_platform.hpp"

namespace korven::testing {

class FakeClock final : public platform::Clock {
 public:
  std::uint64_t filetime_now() override { return now; }
  std::uint64_t now = 133'000'000'000'000'000ULL;  // 2022-06-14
};

// Records every wait and returns at once, moving the fake clock on by the waited time.
class FakeSleeper final : public platform::Sleeper {
 public:
  explicit FakeSleeper(FakeClock& clock) : clock_(clock) {}
  void sleep_for(std::chrono::milliseconds duration) override {
    std::function<void()> hook;
    {
      std::lock_guard guard(lock_);
      sleeps_.push_back(duration);
      clock_.now += static_cast<std::uint64_t>(duration.count()) * 10'000ULL;
      hook = on_sleep;
    }
    if (hook) hook();
  }
  std::vector<std::chrono::milliseconds> sleeps() {
    std::lock_guard guard(lock_);
    return sleeps_;
  }
  // Runs after every recorded wait, for tests that act "during" a wait.
  std::function<void()> on_sleep;

 private:
  FakeClock& clock_;
  std::mutex lock_;  // guards sleeps_
  std::vector<std::chrono::milliseconds> sleeps_;
};

class TestPlatform : public platform::linux_impl::LinuxPlatform {
 public:
  platform::Clock& clock() override { return clock_; }
  platform::Sleeper& sleeper() override { return sleeper_; }

  bool is_administrator() override { return administrator.value_or(LinuxPlatform::is_administrator()); }
  platform::RelaunchOutcome relaunch_elevated(const std::filesystem::path& executable,
                                              std::span<const std::string> args) override {
    relaunches.push_back({executable, {args.begin(), args.end()}});
    return relaunch_outcome;
  }
  Result<std::filesystem::path> executable_path() override {
    if (executable) return *executable;
    return LinuxPlatform::executable_path();
  }

  std::optional<bool> administrator;
  platform::RelaunchOutcome relaunch_outcome = platform::RelaunchOutcome::Unavailable;
  std::optional<Result<std::filesystem::path>> executable;
  struct Relaunch {
    std::filesystem::path executable;
    std::vector<std::string> args;
  };
  std::vector<Relaunch> relaunches;

  FakeClock clock_;
  FakeSleeper sleeper_{clock_};
};

}  // namespace korven::testing
