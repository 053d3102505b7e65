#pragma once
// Supervision of the sing-box child: launch with retries, start watch, stop, status.
#include <filesystem>

#include "app/app_context.hpp"
#include "result.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::vpn {

// Stops sing-box (the held child and any other process of its file name) and clears
// `is_running`. Never fails; returns after at least half a second.
void stop_singbox(VpnState& state, const AppContext& context);

}  // namespace korven::vpn
