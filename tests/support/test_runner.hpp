#pragma once
// The engine runner of the build with what a test must see recorded: the leftovers it ended, and
// the block of traffic outside the tunnel, recorded and never installed (the block's own tests
// run it against nftables). Engines start through the inner runner: by default this system's
// own from this process, on the test's platform (whose launches the test may script).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine_runners/native_runners.hpp"
#include "vpn/engine_runner.hpp"

namespace korven::testing {

class TestRunner final : public vpn::EngineRunner {
 public:
  explicit TestRunner(platform::Platform& platform) : inner(engine_runners::make_direct_runner(platform)) {}

  Result<vpn::RunningEngine> start(const vpn::EngineStart& start) override { return inner->start(start); }

  Result<int> end_leftovers(const std::filesystem::path& engine) override {
    {
      std::lock_guard guard(record_lock_);
      kills.push_back(engine.filename().string());
    }
    return inner->end_leftovers(engine);
  }

  Result<void> block_outside_tunnel() override {
    std::lock_guard guard(record_lock_);
    if (block_failure) return failure(*block_failure);
    blocks.push_back("block");
    return {};
  }
  Result<void> lift_block() override {
    std::lock_guard guard(record_lock_);
    if (lift_failure) return failure(*lift_failure);
    blocks.push_back("lift");
    return {};
  }

  // What runs the engines (replaceable, e.g. by the helper's runner).
  std::unique_ptr<vpn::EngineRunner> inner;

  // What the code under test did, in order (read them once it has finished).
  std::vector<std::string> kills;            // file names of the engines whose leftovers were ended
  std::vector<std::string> blocks;           // "block" and "lift", in order
  std::optional<std::string> block_failure;  // the block fails with this text when set
  std::optional<std::string> lift_failure;   // and the lift

 private:
  std::mutex record_lock_;  // guards kills and blocks while the code under test runs
};

}  // namespace korven::testing
