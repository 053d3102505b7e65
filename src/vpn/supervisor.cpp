#include "vpn/supervisor.hpp"

#include <chrono>

namespace korven::vpn {

void stop_singbox(VpnState& state, const AppContext& context) {
  {
    std::lock_guard lock(state.child_lock);
    if (state.process) {
      (void)state.process->kill();
      (void)state.process->wait();
      state.process.reset();
    }
  }
  (void)context.platform.kill_by_executable_name(context.platform.executable_file_name("sing-box"));
  context.platform.sleeper().sleep_for(std::chrono::milliseconds(500));
  std::lock_guard lock(state.flag_lock);
  state.is_running = false;
}

}  // namespace korven::vpn
