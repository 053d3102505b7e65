#pragma once
// The page in the main window through WebView2: the environment with its profile in local
// AppData, the controller filling the window, the page answered from the embedded assets at
// the private origin, the navigation, frame, window and download refusals, and the bridge: the
// injected script with this start's key, messages checked and routed as on Linux, one reply
// posted back for each.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/platform.hpp"
#include "result.hpp"
#include "shell/bridge_routing.hpp"
#include "shell/windows/webview2.hpp"

namespace korven::ipc {
class Dispatcher;
}

namespace korven::shell::windows_shell {

class PageHost {
 public:
  struct Parts {
    HWND window;
    webview2::CreateEnvironmentWithOptions create_environment;
    std::filesystem::path user_data_folder;
    ipc::Dispatcher& dispatcher;
    platform::Platform& platform;
    WindowAction window_action;
    // The runtime could not make the environment or the controller: the reason. Called at most
    // once, on the window's thread, after start() returned.
    std::function<void(const std::string& reason)> on_failure;
  };

  // Begins creating the environment and the controller; they arrive later on the window's
  // thread through its message loop. The error is a call the runtime refused at once.
  static Result<std::unique_ptr<PageHost>> start(Parts parts);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // The window's client area changed: the page follows it.
  void fit_to_window();
  // The window became the active one: the keyboard focus goes into the page.
  void take_focus();
  // Posts one reply to the page; on the window's thread, where replies from any thread arrive
  // as kReplyMessage (main_window.hpp) carrying a std::string the receiver owns.
  void deliver_reply(const std::string& text);

 private:
  class State;
  explicit PageHost(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace korven::shell::windows_shell
