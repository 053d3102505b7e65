#include "app/startup.hpp"

#include <cstdio>

#include "platform/app_context.hpp"
#include "app/event_handlers.hpp"
#include "ipc/dispatcher.hpp"
#include "shell/tray_menu.hpp"
#include "shell/window_shell.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::app {

int run_application(platform::Platform& platform, std::span<const std::string> args) {
  (void)args;  // the program reads no arguments
  (void)elevate_engine(platform);

  shell::TrayDescription tray = shell::describe_tray();
  vpn::VpnState state;
  const AppContext context{platform};
  ipc::Dispatcher dispatcher(state, context);

  shell::TrayHandler on_tray_item = make_tray_handler(state, context);
  shell::CloseHandler on_close_request = make_close_handler();
  auto quit = [&state, &context] { quit_application(state, context); };
  // Logging out, a service manager or Ctrl+C end the program as "Выход" does: the engine first.
  if (auto handled = platform.on_stop_signal(quit); !handled)
    std::fprintf(stderr, "KORVEN: stop signals are not handled: %s\n", handled.error().c_str());

  auto shell = shell::WindowShell::build(
      {std::move(tray), std::move(on_tray_item), std::move(on_close_request), quit, dispatcher, context});
  if (!shell) {
    std::fprintf(stderr, "error while building the KORVEN application: %s\n", shell.error().c_str());
    return 1;
  }
  return (*shell)->run();
}

}  // namespace korven::app
