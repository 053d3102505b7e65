#pragma once
// Supervision of the sing-box child: launch with retries, start watch, stop, status.
#include <filesystem>
#include <string_view>

#include "platform/app_context.hpp"
#include "result.hpp"
#include "vpn/engine_runner.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::vpn {

// The failure of a start that a stop overtook: it launched nothing more and ended what it had
// launched. Not a crash, and nothing to fall back from: the page recognises this exact text.
inline constexpr std::string_view kConnectionStoppedText =
    "Connection stopped: the VPN was disconnected while it was starting";

// Finds sing-box, writes vpn_debug.log, starts sing-box on `document` through the state's runner
// (the preview in the log is read from the document's file) and watches its first
// eight seconds, relaunching up to twice when its log names TUN adapter or resolver trouble.
// With `block_outside_tunnel` (a document that marks the engine's sockets as the block expects:
// the local one and every migrated server one), traffic outside the tunnel is blocked from before the first launch
// until stop_singbox, also when the engine ends or the start fails. Without it, a block kept from an earlier connection
// is lifted first. True once it survived the watch (`is_running` is then set), else the failure text. Blocks for at
// least 10 s; holds no lock while it waits. A stop during any of it ends the start with kConnectionStoppedText, with
// nothing of this start left running.
Result<bool> start_singbox(VpnState& state, const AppContext& context, const EngineDocument& document,
                           bool block_outside_tunnel = false);

// Stops sing-box (the held child, asked to end before it is forced, and any other process of
// its engine file) and any start under way, lifts the block of traffic outside the tunnel, and
// clears `is_running`; returns after at least half a second. The engine is always stopped; the
// one failure is a block that could not be lifted (tried twice), which then stays: nothing leaks,
// and the caller must say that the internet is still blocked.
Result<void> stop_singbox(VpnState& state, const AppContext& context);

// Whether sing-box runs: false once the held child has exited (which also clears the flag),
// else the value of `is_running`.
bool singbox_status(VpnState& state);

}  // namespace korven::vpn
