#include "shell/windows/tray.hpp"

#include <windowsx.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/windows/win32/wide_text.hpp"
#include "shell/windows/main_window.hpp"

namespace korven::shell::windows_shell {
namespace {

constexpr UINT kIconId = 1;

// Menu command ids: one more than the item, so that 0 stays "nothing chosen".
UINT command_of(TrayItem item) { return static_cast<UINT>(item) + 1; }

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(HWND owner, HICON icon, const TrayDescription& description,
                                           ItemHandler on_item) {
  std::unique_ptr<Tray> tray(new Tray());
  tray->on_item_ = std::move(on_item);
  tray->menu_ = ::CreatePopupMenu();
  if (tray->menu_ == nullptr)
    return failure("creating the tray menu failed (error " + std::to_string(::GetLastError()) + ")");
  for (const TrayMenuItem& entry : description.items) {
    if (entry.separator()) {
      ::AppendMenuW(tray->menu_, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    auto label = platform::windows_impl::to_wide_checked(entry.label);
    if (!label) return failure("the tray menu entry '" + std::string(entry.label) + "': " + label.error());
    if (::AppendMenuW(tray->menu_, MF_STRING, command_of(*entry.item), label->c_str()) == 0)
      return failure("adding a tray menu entry failed (error " + std::to_string(::GetLastError()) + ")");
  }

  auto tooltip = platform::windows_impl::to_wide_checked(description.tooltip);
  if (!tooltip) return failure("the tray tooltip: " + tooltip.error());
  NOTIFYICONDATAW& data = tray->data_;
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uID = kIconId;
  data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE | NIF_SHOWTIP;
  data.uCallbackMessage = kTrayMessage;
  data.hIcon = icon;
  std::wcsncpy(data.szTip, tooltip->c_str(), std::size(data.szTip) - 1);
  // Without a taskbar yet (early in a session, or Explorer restarting) the icon comes with the
  // TaskbarCreated message; the program does not end for it.
  if (auto added = tray->add(); !added)
    std::fprintf(stderr, "KORVEN: %s; waiting for the taskbar\n", added.error().c_str());
  return tray;
}

Tray::~Tray() {
  ::Shell_NotifyIconW(NIM_DELETE, &data_);
  if (menu_ != nullptr) ::DestroyMenu(menu_);
}

Result<void> Tray::add() {
  if (!::Shell_NotifyIconW(NIM_ADD, &data_)) return failure("adding the tray icon failed");
  data_.uVersion = NOTIFYICON_VERSION_4;
  ::Shell_NotifyIconW(NIM_SETVERSION, &data_);
  return {};
}

void Tray::add_again() { (void)add(); }

void Tray::on_message(WPARAM wparam, LPARAM lparam) {
  switch (LOWORD(lparam)) {
    case NIN_SELECT:
    case NIN_KEYSELECT:
    case WM_LBUTTONUP:
      on_item_(TrayItem::Show);
      return;
    case WM_CONTEXTMENU:
      // Version 4 gives the anchor point in the message's parameter.
      show_menu(POINT{GET_X_LPARAM(wparam), GET_Y_LPARAM(wparam)});
      return;
    default:
      return;
  }
}

void Tray::show_menu(POINT where) {
  // Without the foreground the menu would not close when the user clicks elsewhere.
  ::SetForegroundWindow(data_.hWnd);
  const UINT chosen = static_cast<UINT>(::TrackPopupMenu(menu_, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, where.x,
                                                         where.y, 0, data_.hWnd, nullptr));
  ::PostMessageW(data_.hWnd, WM_NULL, 0, 0);
  for (TrayItem item : {TrayItem::Show, TrayItem::Connect, TrayItem::Disconnect, TrayItem::Quit})
    if (chosen == command_of(item)) on_item_(item);
}

}  // namespace korven::shell::windows_shell
