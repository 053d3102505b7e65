#include "vpn/commands.hpp"

#include "vpn/supervisor.hpp"

namespace korven::vpn {

Result<bool> connect_vpn(const VpnConfig&, VpnState&, const AppContext&) {
  return failure("connect_vpn is not available in this build yet");
}

Result<bool> connect_vpn_with_config(const std::string&, VpnState&, const AppContext&) {
  return failure("connect_vpn_with_config is not available in this build yet");
}

Result<bool> disconnect_vpn(VpnState& state, const AppContext& context) {
  stop_singbox(state, context);
  return true;
}

Result<bool> get_vpn_status(VpnState& state, const AppContext&) {
  std::lock_guard lock(state.flag_lock);
  return state.is_running;
}

}  // namespace korven::vpn
