#include "app/startup.hpp"

#include <cstdio>

#include "app/event_handlers.hpp"
#include "app/launch_request.hpp"
#include "ipc/dispatcher.hpp"
#include "platform/app_context.hpp"
#include "shell/tray_menu.hpp"
#include "shell/window_shell.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::app {

int run_application(platform::Platform& platform, std::span<const std::string> args) {
  shell::LaunchRequest request = read_launch_request(args);
  // One instance per user session: a later start brings the running one forward and ends,
  // before it asks for any rights or touches the engine.
  auto instance = shell::AppInstance::claim();
  if (!instance) {
    std::fprintf(stderr, "error while building the KORVEN application: %s\n", instance.error().c_str());
    return 1;
  }
  if ((*instance)->remote()) {
    if (request.mode == shell::StartMode::Background) return 0;  // an autostart finds it running already
    if (auto handed = (*instance)->hand_over(request); !handed) {
      std::fprintf(stderr, "KORVEN: %s\n", handed.error().c_str());
      return 1;
    }
    return 0;
  }
  const ElevatedEngine engine = elevate_engine(platform, native_engine_runners(platform));

  shell::TrayDescription tray = shell::describe_tray();
  vpn::VpnState state(*engine.runner);
  const AppContext context{platform};
  ipc::Dispatcher dispatcher(state, context);

  shell::TrayHandler on_tray_item = make_tray_handler(state, context);
  shell::CloseHandler on_close_request = make_close_handler();
  auto quit = [&state, &context] { quit_application(state, context); };
  // Logging out, a service manager or Ctrl+C end the program as "Выход" does: the engine first.
  if (auto handled = platform.on_stop_signal(quit); !handled)
    std::fprintf(stderr, "KORVEN: stop signals are not handled: %s\n", handled.error().c_str());

  auto shell = shell::WindowShell::build({std::move(tray), std::move(on_tray_item), std::move(on_close_request), quit,
                                          dispatcher, context, std::move(*instance), std::move(request)});
  if (!shell) {
    std::fprintf(stderr, "error while building the KORVEN application: %s\n", shell.error().c_str());
    return 1;
  }
  // Before the event loop, so before any command can change it.
  state.on_blocked_without_engine = [&window_shell = **shell](bool blocked) {
    window_shell.show_traffic_blocked(blocked);
  };
  return (*shell)->run();
}

}  // namespace korven::app
