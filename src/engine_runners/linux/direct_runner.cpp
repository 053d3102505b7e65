/*
 * Runs the engine from this process through the platform's launch and holds the traffic block
 * itself. Without administrator rights block_outside_tunnel() succeeds and does nothing, so its
 * success alone does not mean that a block is in place.
 */
#include "engine_runners/linux/direct_runner.hpp"

#include <unistd.h>

#include "platform/linux/leftovers.hpp"
#include "platform/linux/traffic/engine_routes.hpp"
#include "platform/tunnel_device.hpp"

namespace korven::engine_runners {

Result<vpn::RunningEngine> DirectRunner::start(const vpn::EngineStart& start) {
  return vpn::launch_engine(platform_, start);
}

Result<int> DirectRunner::end_leftovers(const std::filesystem::path& engine) {
  auto ended = platform::linux_impl::end_processes_of(engine, ::geteuid());
  // Run as root, the program removes what an engine ended without being asked left behind.
  if (ended && platform_.is_administrator()) {
    (void)platform::linux_impl::remove_engine_routes_when_idle(engine, platform::kTunnelDevice);
    (void)platform::linux_impl::remove_orphaned_blocks();  // a killed run's
  }
  return ended;
}

Result<void> DirectRunner::block_outside_tunnel() {
  if (!platform_.is_administrator()) return {};
  // Held over both the test and the install, so that two threads cannot each install a block.
  std::lock_guard guard(block_lock_);
  if (block_) return {};
  auto block = platform::linux_impl::TrafficBlock::install(platform::kTunnelDevice, platform::kEngineRoutingMark);
  if (!block) return failure(block.error());
  block_ = std::move(*block);
  return {};
}

Result<void> DirectRunner::lift_block() {
  std::lock_guard guard(block_lock_);
  if (!block_) return {};
  // On failure block_ is kept, so a later call can try the removal again.
  if (auto removed = block_->remove(); !removed) return removed;
  block_.reset();
  return {};
}

}  // namespace korven::engine_runners
