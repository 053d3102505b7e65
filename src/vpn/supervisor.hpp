#pragma once
// Supervision of the sing-box child: launch with retries, start watch, stop, status.
#include <filesystem>

#include "platform/app_context.hpp"
#include "result.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::vpn {

// Finds sing-box, writes vpn_debug.log, launches sing-box on `config_path` and watches its first
// eight seconds, relaunching up to twice when its log names TUN adapter or resolver trouble.
// True once it survived the watch (`is_running` is then set), else the failure text. Blocks for
// at least 10 s; holds no lock while it waits.
Result<bool> start_singbox(VpnState& state, const AppContext& context, const std::filesystem::path& config_path);

// Stops sing-box (the held child and any other process of its file name) and clears
// `is_running`. Never fails; returns after at least half a second.
void stop_singbox(VpnState& state, const AppContext& context);

// Whether sing-box runs: false once the held child has exited (which also clears the flag),
// else the value of `is_running`.
bool singbox_status(VpnState& state);

}  // namespace korven::vpn
