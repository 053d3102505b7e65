#pragma once
// The four VPN commands the page invokes.
#include <string>

#include "app/app_context.hpp"
#include "result.hpp"
#include "vpn/vpn_config.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::vpn {

Result<bool> connect_vpn(const VpnConfig& config, VpnState& state, const AppContext& context);
Result<bool> connect_vpn_with_config(const std::string& singbox_config, VpnState& state, const AppContext& context);
Result<bool> disconnect_vpn(VpnState& state, const AppContext& context);
Result<bool> get_vpn_status(VpnState& state, const AppContext& context);

}  // namespace korven::vpn
