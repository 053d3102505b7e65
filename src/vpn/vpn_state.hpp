#pragma once
// The one engine state of a run, shared by the VPN commands and the tray, with the runner that
// runs its engines. Its two locks are never held together.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/process.hpp"
#include "vpn/engine_runner.hpp"

namespace korven::vpn {

struct VpnState {
  // `engine_runner` runs every engine of this state; it outlives the state.
  explicit VpnState(EngineRunner& engine_runner) : runner(engine_runner) {}

  EngineRunner& runner;
  std::mutex child_lock;                            // guards `process`
  std::unique_ptr<platform::ChildProcess> process;  // the sing-box child, or nothing
  std::mutex flag_lock;                             // guards `is_running` and the two block flags
  bool is_running = false;
  bool block_held = false;  // the block of traffic outside the tunnel is up
  // The block holds while no engine runs: the engine ended, a retry is under way or failed.
  bool blocked_without_engine = false;
  // Told every change of `blocked_without_engine`, on the thread that made it and under
  // `flag_lock` (so it only hands the change on); set before any command runs.
  std::function<void(bool blocked)> on_blocked_without_engine;
  // Counts the stops. A start remembers the count it began under; once it has changed, a stop
  // overtook the start, which then launches nothing more and ends what it launched.
  std::atomic<std::uint64_t> stop_generation{0};
};

}  // namespace korven::vpn
