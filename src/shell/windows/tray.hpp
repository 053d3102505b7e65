#pragma once
// The notification-area icon (Shell_NotifyIconW) and its menu of the tray description.
#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <memory>

#include "result.hpp"
#include "shell/tray_menu.hpp"

namespace korven::shell::windows_shell {

class Tray {
 public:
  using ItemHandler = std::function<void(TrayItem item)>;

  // The icon's messages go to `owner` as kTrayMessage; a left click is the Show item.
  static Result<std::unique_ptr<Tray>> create(HWND owner, HICON icon, const TrayDescription& description,
                                              ItemHandler on_item);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // A kTrayMessage of the icon (NOTIFYICON_VERSION_4: the event in the low word of `lparam`).
  void on_message(WPARAM wparam, LPARAM lparam);
  // Adds the icon again after the taskbar restarted.
  void add_again();

 private:
  Tray() = default;
  Result<void> add();
  void show_menu(POINT where);

  NOTIFYICONDATAW data_{};
  HMENU menu_ = nullptr;
  ItemHandler on_item_;
};

}  // namespace korven::shell::windows_shell
