#pragma once
// The engine on Windows, run by this program with the administrator token it holds (an elevated
// copy of the program, or one without rights when that was declined). No block of traffic
// outside the tunnel: the engine cannot mark its sockets here.
#include "platform/platform.hpp"
#include "vpn/engine_runner.hpp"

namespace korven::engine_runners {

class WindowsRunner : public vpn::EngineRunner {
 public:
  explicit WindowsRunner(platform::Platform& platform) : platform_(platform) {}

  // The engine on the document's file, with no console window.
  Result<vpn::RunningEngine> start(const vpn::EngineStart& start) override;
  // Every process of the engine's image file, compared by file identity, never by name.
  Result<int> end_leftovers(const std::filesystem::path& engine) override;

 private:
  platform::Platform& platform_;
};

}  // namespace korven::engine_runners
