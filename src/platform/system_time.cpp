/*
 * Backs the Clock and Sleeper interfaces with the standard library's system clock and thread
 * sleep, each handed out as one shared object created on first use.
 */
#include "platform/system_time.hpp"

#include <thread>

namespace korven::platform {
namespace {

class SystemClock final : public Clock {
 public:
  std::uint64_t filetime_now() override {
    using namespace std::chrono;
    // FILETIME counts 100 ns ticks from 1601-01-01; the Unix epoch is 11644473600 s later.
    constexpr std::uint64_t kEpochOffsetTicks = 116'444'736'000'000'000ULL;
    const auto since_unix = duration_cast<nanoseconds>(system_clock::now().time_since_epoch());
    // Dividing by 100 turns nanoseconds into ticks: one second after the Unix epoch adds
    // 10'000'000 to the offset.
    return kEpochOffsetTicks + static_cast<std::uint64_t>(since_unix.count() / 100);
  }
};

class ThreadSleeper final : public Sleeper {
 public:
  void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

}  // namespace

Clock& system_clock() {
  static SystemClock clock;
  return clock;
}

Sleeper& thread_sleeper() {
  static ThreadSleeper sleeper;
  return sleeper;
}

}  // namespace korven::platform
