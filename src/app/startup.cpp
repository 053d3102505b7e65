#include "app/startup.hpp"

#include <cstdio>

#include "platform/app_context.hpp"
#include "app/event_handlers.hpp"
#include "ipc/dispatcher.hpp"
#include "shell/tray_menu.hpp"
#include "shell/window_shell.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::app {

ElevationStep check_elevation(platform::Platform& platform, std::span<const std::string> args) {
  if (platform.is_administrator()) return ElevationStep::Continue;
  auto executable = platform.executable_path();
  if (!executable) return ElevationStep::Continue;
  // A refused or impossible elevation is not an error: the program runs without the rights.
  if (platform.relaunch_elevated(*executable, args) == platform::RelaunchOutcome::Started)
    return ElevationStep::HandOver;
  return ElevationStep::Continue;
}

int run_application(platform::Platform& platform, std::span<const std::string> args) {
  platform.acknowledge_relaunch();
  if (check_elevation(platform, args) == ElevationStep::HandOver) return 0;

  shell::TrayDescription tray = shell::describe_tray();
  vpn::VpnState state;
  const AppContext context{platform};
  ipc::Dispatcher dispatcher(state, context);

  shell::TrayHandler on_tray_item = make_tray_handler(state, context);
  shell::CloseHandler on_close_request = make_close_handler();
  auto quit = [&state, &context] { quit_application(state, context); };

  auto shell = shell::WindowShell::build(
      {std::move(tray), std::move(on_tray_item), std::move(on_close_request), quit, dispatcher, context});
  if (!shell) {
    std::fprintf(stderr, "error while building the KORVEN application: %s\n", shell.error().c_str());
    return 1;
  }
  return (*shell)->run();
}

}  // namespace korven::app
