#include "vpn/supervisor.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <span>
#include <string_view>

#include "vpn/app_data.hpp"
#include "vpn/debug_log.hpp"
#include "vpn/utf8_text.hpp"

namespace korven::vpn {
namespace {

using namespace std::chrono_literals;
using platform::ChildProcess;
using platform::Platform;

constexpr std::string_view kEngineStem = "sing-box";
// The wait before each launch: the first lets killed leftovers release the TUN adapter, the
// later ones give a failing adapter or resolver more time to recover.
constexpr std::array<std::chrono::milliseconds, 3> kLaunchDelays = {2000ms, 3000ms, 5000ms};
constexpr int kWatchPolls = 4;
constexpr std::chrono::milliseconds kPollInterval = 2000ms;
constexpr std::chrono::milliseconds kStopSettle = 500ms;
constexpr std::size_t kCrashLogTailBytes = 800;

constexpr std::array<std::string_view, 4> kTunTrouble = {"Cannot create a file", "already exists",
                                                         "configure tun interface", "wintun"};
constexpr std::array<std::string_view, 3> kResolverTrouble = {"dns", "resolve", "timeout"};

bool mentions_any(std::string_view log, std::span<const std::string_view> phrases) {
  return std::any_of(phrases.begin(), phrases.end(),
                     [log](std::string_view phrase) { return log.find(phrase) != std::string_view::npos; });
}

// Ends every process of the engine file, also ones this host did not start (a crashed or
// killed run's engine), but never another program that merely shares its name.
void kill_leftovers(EngineRunner& runner, const std::filesystem::path& engine) { (void)runner.end_leftovers(engine); }

void set_running(VpnState& state, bool running) {
  std::lock_guard lock(state.flag_lock);
  state.is_running = running;
}

// Notes whether the block holds while no engine runs (only while it is up), telling the
// listener of a change; under the lock, so the listener hears the changes in their order.
void note_blocked_without_engine(VpnState& state, bool blocked) {
  std::lock_guard lock(state.flag_lock);
  blocked = blocked && state.block_held;
  if (state.blocked_without_engine == blocked) return;
  state.blocked_without_engine = blocked;
  if (state.on_blocked_without_engine) state.on_blocked_without_engine(blocked);
}

// Notes whether the block of traffic outside the tunnel is up; one lifted holds nothing.
void note_block_held(VpnState& state, bool held) {
  {
    std::lock_guard lock(state.flag_lock);
    state.block_held = held;
  }
  if (!held) note_blocked_without_engine(state, false);
}

// Asked to end first, so that the engine removes its own routes and rules, then forced.
void end_child(ChildProcess& child) { (void)child.stop(); }

// Whether a stop came after the start that began under `generation`.
bool overtaken(const VpnState& state, std::uint64_t generation) { return state.stop_generation.load() != generation; }

// Puts a start's new child into the slot, unless a stop overtook the start meanwhile: then the
// child is ended at once and nothing is held. Checked under the child lock, which a stop takes
// only after counting itself, so either the stop finds the child or the start sees the stop.
bool hold_child(VpnState& state, std::unique_ptr<ChildProcess> child, std::uint64_t generation) {
  std::lock_guard lock(state.child_lock);
  if (overtaken(state, generation)) {
    end_child(*child);
    return false;
  }
  // A child still held from another start is ended: the newer launch is the engine that counts,
  // and one left running would be invisible to the status check (two tunnels at rest).
  if (state.process) end_child(*state.process);
  state.process = std::move(child);
  return true;
}

// Ends `own` if the slot still holds it (a stop may have taken it, another start replaced it).
void end_own_child(VpnState& state, const ChildProcess* own) {
  std::lock_guard lock(state.child_lock);
  if (state.process.get() != own) return;
  end_child(*state.process);
  state.process.reset();
}

// Sets `is_running` unless a stop overtook the start; a stop that comes later clears it again.
bool mark_running(VpnState& state, std::uint64_t generation) {
  std::lock_guard lock(state.flag_lock);
  if (overtaken(state, generation)) return false;
  state.is_running = true;
  return true;
}

// One poll of the watch period: whether the held child has ended (an empty slot counts as ended,
// a stop may have taken the child away).
bool child_ended(VpnState& state) {
  std::lock_guard lock(state.child_lock);
  if (!state.process) return true;
  const auto status = state.process->try_exit_status();
  if (status && !status->has_value()) return false;
  // Reaped, or the query failed: in that case the pid may no longer be ours to signal.
  if (!status) state.process->release();
  state.process.reset();
  return true;
}

bool survives_watch(VpnState& state, Platform& platform, std::uint64_t generation) {
  for (int poll = 0; poll < kWatchPolls; ++poll) {
    platform.sleeper().sleep_for(kPollInterval);
    if (overtaken(state, generation) || child_ended(state)) return false;
  }
  return true;
}

// A file's content when it is UTF-8 text, else nothing.
std::optional<std::string> read_text(Platform& platform, const std::filesystem::path& file) {
  auto content = platform.read_file(file);
  if (!content || !is_valid_utf8(*content)) return std::nullopt;
  return std::move(*content);
}

}  // namespace

Result<bool> start_singbox(VpnState& state, const AppContext& context, const EngineDocument& document,
                           bool block_outside_tunnel) {
  const std::uint64_t generation = state.stop_generation.load();
  Platform& platform = context.platform;
  EngineRunner& runner = state.runner;
  const std::string engine_file_name = platform.executable_file_name(kEngineStem);
  const std::filesystem::path folder = app_data_dir(platform).value_or(".");
  const std::filesystem::path debug_log = folder / kDebugLogFile;
  const std::filesystem::path engine_log = folder / kEngineLogFile;

  const EngineSearch search = find_engine(platform, engine_file_name);
  // The preview shows the uuid and keys of the configuration: owner only.
  (void)platform.write_file(debug_log,
                            debug_log_text(search, platform.clock().filetime_now(), read_text(platform, document.file)),
                            platform::FileAccess::Owner);
  if (!search.selected) return failure(engine_file_name + " not found! Debug log: " + debug_log.string());

  const std::filesystem::path& engine = *search.selected;
  kill_leftovers(runner, engine);
  // Before the engine exists, and kept while it is down, so nothing leaves beside the tunnel;
  // lifted by the stop. Checked for a stop after it, which may have lifted it before it came.
  if (block_outside_tunnel) {
    if (auto blocked = runner.block_outside_tunnel(); !blocked)
      return failure("Cannot block traffic outside the VPN: " + blocked.error());
    note_block_held(state, true);
  } else if (auto lifted = runner.lift_block(); !lifted) {
    // One kept from a connection whose engine ended would cut this engine off from its server.
    return failure("Cannot lift the block of traffic outside the VPN: " + lifted.error());
  } else {
    note_block_held(state, false);
  }
  if (block_outside_tunnel && overtaken(state, generation)) {
    if (runner.lift_block()) note_block_held(state, false);
    return failure(std::string(kConnectionStoppedText));
  }
  // A failed start leaves the block up and no engine running.
  const auto failed = [&state](std::string text) -> Result<bool> {
    note_blocked_without_engine(state, true);
    return failure(std::move(text));
  };
  for (std::size_t attempt = 0;; ++attempt) {
    platform.sleeper().sleep_for(kLaunchDelays[attempt]);
    if (overtaken(state, generation)) return failure(std::string(kConnectionStoppedText));

    auto log_file = platform.create_output_file(engine_log);
    if (!log_file) return failed("Cannot create singbox log: " + log_file.error());
    auto child = runner.start({.engine = engine, .document = document, .log = log_file->get()});
    log_file->reset();  // the child has its own copy
    if (!child) return failed("Failed to start sing-box: " + child.error());
    const ChildProcess* own = child->get();
    if (!hold_child(state, std::move(*child), generation)) return failure(std::string(kConnectionStoppedText));

    const bool survived = survives_watch(state, platform, generation);
    if (survived && mark_running(state, generation)) {
      note_blocked_without_engine(state, false);
      return true;
    }
    if (overtaken(state, generation)) {
      end_own_child(state, own);
      return failure(std::string(kConnectionStoppedText));
    }
    set_running(state, false);
    const std::string log = read_text(platform, engine_log).value_or("");
    const bool known_trouble = mentions_any(log, kTunTrouble) || mentions_any(log, kResolverTrouble);
    if (attempt + 1 == kLaunchDelays.size() || !known_trouble)
      return failed("sing-box crashed. Log:\n" + std::string(tail_of(log, kCrashLogTailBytes)));
    kill_leftovers(runner, engine);
  }
}

Result<void> stop_singbox(VpnState& state, const AppContext& context) {
  Platform& platform = context.platform;
  // Counted before the child lock is taken: a start that holds its child after this sees the stop.
  state.stop_generation.fetch_add(1);
  {
    std::lock_guard lock(state.child_lock);
    if (std::unique_ptr<ChildProcess> child = std::move(state.process)) end_child(*child);
  }
  const EngineSearch search = find_engine(platform, platform.executable_file_name(kEngineStem));
  if (search.selected) kill_leftovers(state.runner, *search.selected);
  auto lifted = state.runner.lift_block();
  if (!lifted) {  // tried once more, then said
    platform.sleeper().sleep_for(kStopSettle);
    if (lifted = state.runner.lift_block(); !lifted) std::fprintf(stderr, "KORVEN: %s\n", lifted.error().c_str());
  }
  if (lifted)
    note_block_held(state, false);
  else
    note_blocked_without_engine(state, true);
  context.platform.sleeper().sleep_for(kStopSettle);
  set_running(state, false);
  if (!lifted) return failure("Cannot lift the block of traffic outside the VPN: " + lifted.error());
  return {};
}

bool singbox_status(VpnState& state) {
  bool exited = false;
  {
    std::lock_guard lock(state.child_lock);
    if (state.process) {
      // A failed question (the helper gone) counts as an ended engine: the status never says
      // connected without an engine that answers for it.
      const auto status = state.process->try_exit_status();
      if (!status || status->has_value()) {
        state.process.reset();
        exited = true;
      }
    }
  }
  if (exited) {
    set_running(state, false);
    note_blocked_without_engine(state, true);
    return false;
  }
  std::lock_guard lock(state.flag_lock);
  return state.is_running;
}

}  // namespace korven::vpn
