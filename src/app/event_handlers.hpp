#pragma once
// The tray and window event handlers, and the one way the program ends itself.
#include "platform/app_context.hpp"
#include "shell/window_shell.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::app {

// Stops sing-box, then ends the process with status 0.
[[noreturn]] void quit_application(vpn::VpnState& state, const AppContext& context);

// Show and Connect bring the window back with the focus (Connect too: the page holds the
// configuration to connect with); Disconnect stops sing-box; Quit ends the program.
shell::TrayHandler make_tray_handler(vpn::VpnState& state, const AppContext& context);

// Closing the main window only hides it, and the program lives on in the tray; with no tray
// icon shown on this desktop it minimizes the window instead.
shell::CloseHandler make_close_handler();

}  // namespace korven::app
