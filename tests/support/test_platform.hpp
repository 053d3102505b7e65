#pragma once
// The real platform of the build with the parts a test must control replaced: time does not pass
// unless the test says so, the administrator question answers what the test sets, and programs
// found by name carry a name of this test process's own.
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>

#include "platform/windows/native_platform.hpp"
#else
#include <unistd.h>

#include "platform/linux/native_platform.hpp"
#endif

namespace korven::testing {

#ifdef _WIN32
using NativePlatform = platform::windows_impl::WindowsPlatform;
inline int process_id() { return ::_getpid(); }
#else
using NativePlatform = platform::linux_impl::LinuxPlatform;
inline int process_id() { return ::getpid(); }
#endif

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

class TestPlatform : public NativePlatform {
 public:
  platform::Clock& clock() override { return real_time ? NativePlatform::clock() : clock_; }
  platform::Sleeper& sleeper() override { return real_time ? NativePlatform::sleeper() : sleeper_; }

  // "sing-box" becomes "sing-box-test-<pid>" (with the platform's suffix), so a test's engine is told apart from others
  // in process lists and logs.
  std::string executable_file_name(std::string_view stem) override {
    if (real_names) return NativePlatform::executable_file_name(stem);
    return NativePlatform::executable_file_name(std::string(stem) + "-test-" + std::to_string(process_id()));
  }

  Result<std::filesystem::path> roaming_app_data_dir() override {
    if (roaming_dir) return *roaming_dir;
    return NativePlatform::roaming_app_data_dir();
  }

  Result<void> write_file(const std::filesystem::path& file, std::string_view content,
                          platform::FileAccess access) override {
    {
      std::lock_guard guard(record_lock_);
      writes.push_back(file);
    }
    return NativePlatform::write_file(file, content, access);
  }

  Result<std::unique_ptr<platform::ChildProcess>> launch(const platform::LaunchOptions& options) override {
    {
      std::lock_guard guard(record_lock_);
      launches.push_back({options.program, options.args});
    }
    if (launcher) return launcher(options);
    return NativePlatform::launch(options);
  }

  bool is_administrator() override { return administrator.value_or(NativePlatform::is_administrator()); }
  Result<std::filesystem::path> executable_path() override {
    if (executable) return *executable;
    return NativePlatform::executable_path();
  }

  std::optional<bool> administrator;
  std::optional<Result<std::filesystem::path>> executable;

  // Real waits and wall-clock time, for tests that run a real engine.
  bool real_time = false;
  // Programs under their own names, for tests that run an installed copy of the program.
  bool real_names = false;
  // The base folder of the application data; the user's own when unset.
  std::optional<Result<std::filesystem::path>> roaming_dir;
  // Replaces process creation when set.
  std::function<Result<std::unique_ptr<platform::ChildProcess>>(const platform::LaunchOptions&)> launcher;

  // What the code under test did, in order (read them once it has finished).
  struct Launch {
    std::filesystem::path program;
    std::vector<std::string> args;
  };
  std::vector<Launch> launches;
  std::vector<std::filesystem::path> writes;

  FakeClock clock_;
  FakeSleeper sleeper_{clock_};

 private:
  std::mutex record_lock_;  // guards launches and writes while the code under test runs
};

}  // namespace korven::testing
