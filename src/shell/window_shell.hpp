#pragma once
// The native window that hosts the page, with its tray icon and event loop.
#include <memory>

#include "app/app_context.hpp"
#include "ipc/dispatcher.hpp"
#include "result.hpp"
#include "shell/tray_menu.hpp"
#include "vpn/vpn_state.hpp"

namespace korven::shell {

struct ShellParts {
  TrayDescription tray;
  ipc::Dispatcher& dispatcher;
  vpn::VpnState& state;
  const AppContext& context;
};

class WindowShell {
 public:
  // Creates the main window and the tray icon; the error is the shell's own reason.
  static Result<std::unique_ptr<WindowShell>> build(ShellParts parts);
  virtual ~WindowShell() = default;
  // Runs the event loop; returns only when the process is told to end.
  virtual int run() = 0;
};

}  // namespace korven::shell
