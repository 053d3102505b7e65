#pragma once
// The main window: no title bar or frame of the system's, 380 × 600, at least 340 × 500,
// centred on the primary work area. The page draws its own title bar.
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "result.hpp"

namespace korven::shell::windows_shell {

// The message the tray icon sends to the main window.
inline constexpr UINT kTrayMessage = WM_APP + 1;
// A reply for the page from any thread: LPARAM is a `new std::string` the window takes over.
inline constexpr UINT kReplyMessage = WM_APP + 2;

class MainWindow {
 public:
  struct Handlers {
    std::function<bool()> on_close_request;  // answers whether to veto the close
    std::function<void(bool focused)> on_focus;
    std::function<void(WPARAM, LPARAM)> on_tray;     // kTrayMessage
    std::function<void()> on_taskbar_created;        // the taskbar (re)started: add the tray icon again
    std::function<void(std::string text)> on_reply;  // kReplyMessage
    std::function<void()> on_resize;                 // the client area changed size
  };

  static Result<std::unique_ptr<MainWindow>> create(HICON icon, Handlers handlers);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // The main window of an instance started earlier in this session, or null.
  static HWND find_running();

  HWND handle() const { return window_; }
  void present();  // show, restore and give the input focus
  void hide();
  void minimize();
  // The system's move loop following the pointer, as a press on a title bar starts it.
  void begin_drag();

 private:
  MainWindow() = default;
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  Handlers handlers_;
  UINT taskbar_created_ = 0;
};

}  // namespace korven::shell::windows_shell
