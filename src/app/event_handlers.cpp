#include "app/event_handlers.hpp"

#include <cstdio>
#include <cstdlib>

#include "vpn/supervisor.hpp"

namespace korven::app {

void quit_application(vpn::VpnState& state, const AppContext& context) {
  vpn::stop_singbox(state, context);
  std::fflush(nullptr);
  // Nothing else runs before the end: no destructors while worker threads and the web view live.
  std::_Exit(0);
}

shell::TrayHandler make_tray_handler(vpn::VpnState& state, const AppContext& context) {
  return [&state, &context](std::string_view item_id, shell::WindowControl& main_window) {
    if (item_id == "show" || item_id == "connect") {
      main_window.present();
    } else if (item_id == "disconnect") {
      // The page notices on its next status check.
      vpn::stop_singbox(state, context);
    } else if (item_id == "quit") {
      quit_application(state, context);
    }
  };
}

shell::CloseHandler make_close_handler() {
  return [](shell::WindowControl& window) {
    window.hide();
    return shell::CloseDecision::Veto;
  };
}

}  // namespace korven::app
