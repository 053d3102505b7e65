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
  if (engine_helper_) return ElevationOutcome::Started;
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

Result<std::unique_ptr<ChildProcess>> LinuxPlatform::launch_engine(const EngineLaunch& launch) {
  if (!engine_helper_)
    return this->launch({.program = launch.engine, .args = {"run", "-c", launch.config.string()}, .stderr_sink = launch.log});
  // The helper takes the document itself, never a path of the user's.
  auto document = read_file(launch.config);
  if (!document) return failure(document.error());
  return engine_helper_->launch_engine(*document, launch.log);
}

Result<int> LinuxPlatform::end_engine_leftovers(const std::filesystem::path& engine) {
  if (engine_helper_) return engine_helper_->end_leftovers();  // the helper removes the rest too
  auto ended = end_processes_of(engine);
  // Run as root, the program removes what an engine ended without being asked left behind.
  if (ended && is_administrator()) {
    (void)remove_engine_routes_when_idle(engine, kTunnelDevice);
    (void)remove_orphaned_blocks();  // a killed run's
  }
  return ended;
}

Result<void> LinuxPlatform::block_outside_tunnel() {
  if (engine_helper_) return engine_helper_->request_ok("block");
  if (!is_administrator()) return {};
  std::lock_guard guard(block_lock_);
  if (block_) return {};
  auto block = TrafficBlock::install(kTunnelDevice, kEngineRoutingMark);
  if (!block) return failure(block.error());
  block_ = std::move(*block);
  return {};
}

Result<void> LinuxPlatform::lift_block() {
  if (engine_helper_) return engine_helper_->request_ok("unblock");
  std::lock_guard guard(block_lock_);
  if (!block_) return {};
  if (auto removed = block_->remove(); !removed) return removed;
  block_.reset();
  return {};
}

}  // namespace korven::platform::linux_impl
