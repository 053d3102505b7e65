#pragma once
// The four VPN commands the page invokes.
#include <string>

#include "platform/app_context.hpp"
#include "result.hpp"
#include "vpn/vpn_config.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::vpn {

// With `block_outside_tunnel`, traffic outside the tunnel is blocked until the disconnect, also
// while the engine is down.
Result<bool> connect_vpn(const VpnConfig& config, VpnState& state, const AppContext& context,
                         bool block_outside_tunnel = true);
// The server document is migrated, made to mark the engine's sockets as the block expects (where
// the engine can), checked, then run as connect_vpn runs the local one.
Result<bool> connect_vpn_with_config(const std::string& singbox_config, VpnState& state, const AppContext& context,
                                     bool block_outside_tunnel = true);
Result<bool> disconnect_vpn(VpnState& state, const AppContext& context);
Result<bool> get_vpn_status(VpnState& state, const AppContext& context);

// Forgets the held sing-box child without stopping it (a one-shot tool leaves it running so
// that a later disconnect has something to stop).
void leave_running(VpnState& state);

}  // namespace korven::vpn
