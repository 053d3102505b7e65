#pragma once
// The engine run by this program itself: as root (the program then also blocks traffic outside
// the tunnel and removes what a killed engine left behind), and in tests.
#include <memory>
#include <mutex>

#include "platform/linux/traffic/firewall.hpp"
#include "platform/platform.hpp"
#include "vpn/engine_runner.hpp"

namespace korven::engine_runners {

class DirectRunner : public vpn::EngineRunner {
 public:
  explicit DirectRunner(platform::Platform& platform) : platform_(platform) {}

  // The engine on the document's file, through the platform's launch.
  Result<vpn::RunningEngine> start(const vpn::EngineStart& start) override;
  // This user's processes of the file; run as root, the engine's routes and the blocks of killed
  // runs too.
  Result<int> end_leftovers(const std::filesystem::path& engine) override;
  Result<void> block_outside_tunnel() override;
  Result<void> lift_block() override;

 private:
  platform::Platform& platform_;
  std::mutex block_lock_;                                      // guards block_
  std::unique_ptr<platform::linux_impl::TrafficBlock> block_;  // run as root: the program's own block
};

}  // namespace korven::engine_runners
