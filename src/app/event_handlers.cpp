#include "app/event_handlers.hpp"

#include <cstdio>
#include <cstdlib>

#include "vpn/supervisor.hpp"

namespace korven::app {

void quit_application(vpn::VpnState& state, const AppContext& context) {
  // A block that could not be lifted is written to standard error by the stop; the program ends
  // all the same; the helper removes its block once this program's socket closes, the next
  // start's clean-up one the program held itself.
  (void)vpn::stop_singbox(state, context);
  std::fflush(nullptr);
  // Nothing else runs before the end: no destructors while worker threads and the web view live.
  std::_Exit(0);
}

shell::TrayHandler make_tray_handler(vpn::VpnState& state, const AppContext& context) {
  return [&state, &context](shell::TrayItem item, shell::WindowControl& main_window) {
    switch (item) {
      case shell::TrayItem::Show:
      case shell::TrayItem::Connect:
        main_window.present();
        return;
      case shell::TrayItem::Disconnect:
        // The page notices on its next status check; a block that stays shows in the tray.
        (void)vpn::stop_singbox(state, context);
        return;
      case shell::TrayItem::Quit:
        quit_application(state, context);
    }
  };
}

shell::CloseHandler make_close_handler() {
  return [](shell::WindowControl& window) {
    // Without a tray icon a hidden window could not be found again; it goes to the task bar.
    if (window.tray_shown())
      window.hide();
    else
      window.minimize();
    return shell::CloseDecision::Veto;
  };
}

}  // namespace korven::app
