#pragma once
// The native window that hosts the page, with its tray icon and event loop.
#include <functional>
#include <memory>

#include "platform/app_context.hpp"
#include "result.hpp"
#include "shell/app_instance.hpp"
#include "shell/tray_menu.hpp"

namespace korven::ipc {
class Dispatcher;
}

namespace korven::shell {

// What the tray and window event handlers may do with the main window.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void present() = 0;  // show it and give it the input focus
  virtual void hide() = 0;
  virtual void minimize() = 0;
  // Whether a tray icon is there to bring a hidden window back.
  virtual bool tray_shown() const = 0;
};

enum class CloseDecision { Allow, Veto };

// Run on the event-loop thread.
using TrayHandler = std::function<void(TrayItem item, WindowControl& main_window)>;
using CloseHandler = std::function<CloseDecision(WindowControl& window)>;

struct ShellParts {
  TrayDescription tray;
  TrayHandler on_tray_item;
  CloseHandler on_close_request;
  std::function<void()> quit;  // ends the process (a driving automation session closed the page)
  ipc::Dispatcher& dispatcher;
  const AppContext& context;
  std::unique_ptr<AppInstance> instance;  // claimed by this start (not a remote one)
  LaunchRequest request;                  // this start's own
};

class WindowShell {
 public:
  // Creates the main window and the tray icon, and answers later starts of the program; the
  // error is the shell's own reason.
  static Result<std::unique_ptr<WindowShell>> build(ShellParts parts);
  virtual ~WindowShell() = default;
  // Runs the event loop; returns only when the process is told to end.
  virtual int run() = 0;
  // Says in the tray whether the internet is blocked while no engine runs. Any thread.
  virtual void show_traffic_blocked(bool) {}
};

}  // namespace korven::shell
