#pragma once
// The engine run by the privileged engine helper, for a program without root: the packaged
// service's helper when its socket is there (no prompt), else one started through pkexec beside
// the program. A helper that has ended (killed, crashed, its service stopped) took its engine
// with it; the next start asks for one again, and without one the engine runs from this program,
// without rights, as after a declined prompt.
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "engine_runners/linux/direct_runner.hpp"
#include "engine_runners/linux/helper_client.hpp"
#include "vpn/engine_runner.hpp"

namespace korven::engine_runners {

using HelperConnection = std::pair<ElevationOutcome, std::shared_ptr<EngineHelperClient>>;

// The service's helper when its socket is there and can be trusted, else one started through
// pkexec beside the program (an installed program keeps it beside its engine).
HelperConnection connect_engine_helper(platform::Platform& platform);

class HelperRunner : public vpn::EngineRunner {
 public:
  using Connect = std::function<HelperConnection()>;

  // A runner on the helper `connect` gives, or nothing with the outcome that gave none.
  static std::pair<ElevationOutcome, std::unique_ptr<HelperRunner>> open(platform::Platform& platform, Connect connect);

  // The document's text goes over the socket, the log as an open descriptor.
  Result<vpn::RunningEngine> start(const vpn::EngineStart& start) override;
  Result<int> end_leftovers(const std::filesystem::path& engine) override;
  Result<void> block_outside_tunnel() override;
  Result<void> lift_block() override;

 private:
  HelperRunner(platform::Platform& platform, Connect connect, std::shared_ptr<EngineHelperClient> helper)
      : connect_(std::move(connect)), helper_(std::move(helper)), direct_(platform) {}

  // The helper, asked for again when it has ended since; nothing when that was declined.
  std::shared_ptr<EngineHelperClient> live_helper();
  std::shared_ptr<EngineHelperClient> current_helper();
  // After a helper that ended with an engine or a block (killed): a fresh helper removes what it
  // left. False while none could be started (the block stays); with `try_again`, one that could
  // not be started before is tried again.
  bool clean_up_after_ended_helper(bool try_again);

  Connect connect_;
  std::mutex helper_lock_;  // guards helper_, its replacement and stranded_
  std::shared_ptr<EngineHelperClient> helper_;
  bool stranded_ = false;  // an ended helper's leftovers wait for a helper to remove them
  DirectRunner direct_;    // once no helper serves
};

}  // namespace korven::engine_runners
