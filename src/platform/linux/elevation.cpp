// Elevation: root is the administrator. Without root, the engine operations go through the
// privileged engine helper: the packaged service's when its socket is there (no prompt), else one
// started through pkexec beside the program; with root they run here.
#include <unistd.h>

#include <cstdio>

#include "build_settings.hpp"
#include "platform/linux/engine_helper_client.hpp"
#include "platform/linux/engine_service.hpp"
#include "platform/linux/engine_routes.hpp"
#include "platform/linux/linux_platform.hpp"
#include "platform/tunnel_device.hpp"

namespace korven::platform::linux_impl {

constexpr std::string_view kHelperFileName = "korven-engine-helper";

bool LinuxPlatform::is_administrator() { return ::geteuid() == 0; }

ElevationOutcome LinuxPlatform::start_engine_helper() {
  std::lock_guard guard(helper_lock_);
  return start_engine_helper_locked();
}

ElevationOutcome LinuxPlatform::start_engine_helper_locked() {
  if (engine_helper_ && !engine_helper_->ended()) return ElevationOutcome::Started;
  engine_helper_.reset();
  auto service = connect_engine_service(engine_service_socket());
  if (service && *service) {
    engine_helper_ = std::move(*service);
    return ElevationOutcome::Started;
  }
  // A service that refused or cannot be trusted is passed over as if absent; the reason is worth
  // a line for whoever looks into why the prompt came back.
  if (!service) std::fprintf(stderr, "KORVEN: the engine service is not used: %s\n", service.error().c_str());
  // An installed program keeps its helper beside its engine (e.g. /usr/lib/korven), the path its
  // polkit action names; a build folder keeps it beside the program.
  std::filesystem::path folder(build_settings::resource_folder);
  if (folder.empty()) {
    auto executable = executable_path();
    if (!executable) return ElevationOutcome::Unavailable;
    folder = executable->parent_path();
  }
  // pkexec by its name in PATH: a user's own "pkexec" only ever runs as that user.
  const std::string launcher[] = {"pkexec"};
  auto [outcome, helper] = EngineHelperClient::start(folder / kHelperFileName, launcher);
  engine_helper_ = std::move(helper);
  return outcome;
}

std::shared_ptr<EngineHelperClient> LinuxPlatform::current_engine_helper() {
  std::lock_guard guard(helper_lock_);
  return engine_helper_;
}

// A helper that has ended (killed, crashed, its service stopped) took its engine with it; the next
// connect starts it again: one prompt through pkexec, none with the service. Declined, the engine
// runs without rights, as after a declined prompt at start-up.
std::shared_ptr<EngineHelperClient> LinuxPlatform::live_engine_helper() {
  std::lock_guard guard(helper_lock_);
  if (engine_helper_ && engine_helper_->ended()) {
    std::fputs("KORVEN: the engine helper has ended; starting it again\n", stderr);
    (void)start_engine_helper_locked();
  }
  return engine_helper_;
}

// A helper killed while connected took its engine with it, but its block and what the engine set
// up stay (nothing leaks meanwhile): a helper must remove them, and this is the program's only way
// to one. Through pkexec that is one prompt, with the service none.
bool LinuxPlatform::clean_up_after_ended_helper(bool try_again) {
  std::lock_guard guard(helper_lock_);
  const bool left_state = engine_helper_ && engine_helper_->ended() && engine_helper_->may_have_left_state();
  if (!left_state && !stranded_) return true;
  if (!left_state && !try_again) return false;
  std::fputs("KORVEN: the engine helper has ended; starting it again to remove what it left\n", stderr);
  if (start_engine_helper_locked() != ElevationOutcome::Started) {
    stranded_ = true;
    return false;
  }
  stranded_ = !engine_helper_->end_leftovers();
  return !stranded_;
}

constexpr std::string_view kStrandedText =
    "the engine helper has ended and could not be started again to remove its block";

Result<std::unique_ptr<ChildProcess>> LinuxPlatform::launch_engine(const EngineLaunch& launch) {
  const auto helper = live_engine_helper();
  if (!helper)
    return this->launch({.program = launch.engine, .args = {"run", "-c", launch.config.string()}, .stderr_sink = launch.log});
  // The helper takes the document itself, never a path of the user's.
  auto document = read_file(launch.config);
  if (!document) return failure(document.error());
  return helper->launch_engine(*document, launch.log);
}

Result<int> LinuxPlatform::end_engine_leftovers(const std::filesystem::path& engine) {
  if (!clean_up_after_ended_helper(true)) return failure(std::string(kStrandedText));
  const auto helper = current_engine_helper();
  if (!helper) {
    auto ended = end_processes_of(engine, ::geteuid());
    // Run as root, the program removes what an engine ended without being asked left behind.
    if (ended && is_administrator()) {
      (void)remove_engine_routes_when_idle(engine, kTunnelDevice);
      (void)remove_orphaned_blocks();  // a killed run's
    }
    return ended;
  }
  // A helper that has ended left nothing running: its engine ended with it.
  if (helper->ended()) return 0;
  return helper->end_leftovers();  // the helper removes the rest too
}

Result<void> LinuxPlatform::block_outside_tunnel() {
  // A helper that has gone is started again here, as for the engine that follows.
  if (const auto helper = live_engine_helper()) return helper->request_ok("block");
  if (!is_administrator()) return {};
  std::lock_guard guard(block_lock_);
  if (block_) return {};
  auto block = TrafficBlock::install(kTunnelDevice, kEngineRoutingMark);
  if (!block) return failure(block.error());
  block_ = std::move(*block);
  return {};
}

Result<void> LinuxPlatform::lift_block() {
  // Asked again only by the next start or stop's clean-up, so a declined prompt is not repeated
  // at once.
  if (!clean_up_after_ended_helper(false)) return failure(std::string(kStrandedText));
  if (const auto helper = current_engine_helper()) {
    // A helper that has gone having done nothing left nothing.
    if (helper->ended()) return {};
    return helper->request_ok("unblock");
  }
  std::lock_guard guard(block_lock_);
  if (!block_) return {};
  if (auto removed = block_->remove(); !removed) return removed;
  block_.reset();
  return {};
}

}  // namespace korven::platform::linux_impl
