/*
 * Creates a frameless popup window and turns its Win32 messages into calls of its owner's
 * handlers. create passes the object along as the creation parameter; procedure stores it in the
 * window's user data on WM_NCCREATE, and handle_message then gets the messages until that slot is
 * cleared. window_ is set while CreateWindowExW is still running and reset by WM_DESTROY, which
 * tells the destructor whether a window is left to destroy. Another process can find the window by
 * its class name alone.
 */
#include "shell/windows/main_window.hpp"

#include <windowsx.h>

#include "platform/app_context.hpp"
#include "platform/windows/win32/wide_text.hpp"

namespace korven::shell::windows_shell {
namespace {

constexpr const wchar_t* kWindowClass = L"KorvenMainWindow";
constexpr int kWidth = 380;
constexpr int kHeight = 600;
constexpr int kMinWidth = 340;
constexpr int kMinHeight = 500;
// The width of the invisible band along the edges that resizes the window.
constexpr int kResizeBand = 6;

// Where on the window the pointer is: the edges resize, everything else is the page's.
LRESULT hit_test(HWND window, LPARAM lparam) {
  RECT bounds;
  ::GetWindowRect(window, &bounds);
  // The macro keeps the sign: a monitor left of the primary one has negative x values, which
  // LOWORD would turn into large positive ones.
  const int x = GET_X_LPARAM(lparam);
  const int y = GET_Y_LPARAM(lparam);
  // right and bottom lie just outside the rectangle: for a window from 100 to 480, the left band
  // is 100 to 105 and the right one 474 to 479.
  const bool left = x < bounds.left + kResizeBand;
  const bool right = x >= bounds.right - kResizeBand;
  const bool top = y < bounds.top + kResizeBand;
  const bool bottom = y >= bounds.bottom - kResizeBand;
  // Corners come before edges, or a corner would resize in one direction only.
  if (top && left) return HTTOPLEFT;
  if (top && right) return HTTOPRIGHT;
  if (bottom && left) return HTBOTTOMLEFT;
  if (bottom && right) return HTBOTTOMRIGHT;
  if (left) return HTLEFT;
  if (right) return HTRIGHT;
  if (top) return HTTOP;
  if (bottom) return HTBOTTOM;
  return HTCLIENT;
}

}  // namespace

Result<std::unique_ptr<MainWindow>> MainWindow::create(HICON icon, Handlers handlers) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.hIcon = icon;
  window_class.hIconSm = icon;
  window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  if (::RegisterClassExW(&window_class) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return failure("registering the window class failed (error " + std::to_string(::GetLastError()) + ")");

  std::unique_ptr<MainWindow> main(new MainWindow());
  // Set before CreateWindowExW, which already calls procedure before it returns.
  main->handlers_ = std::move(handlers);
  main->taskbar_created_ = ::RegisterWindowMessageW(L"TaskbarCreated");

  // If the query fails, these values stand and the window lands at 0, 0.
  RECT work_area{0, 0, kWidth, kHeight};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work_area, 0);
  // For a work area of 1920 × 1040, x is 770 and y is 220.
  const int x = work_area.left + (work_area.right - work_area.left - kWidth) / 2;
  const int y = work_area.top + (work_area.bottom - work_area.top - kHeight) / 2;
  auto title = platform::windows_impl::to_wide_checked(kProductName);
  if (!title) return failure("the window title: " + title.error());
  // A popup with a sizing frame: no caption, but the system still resizes, minimizes and
  // animates it; WM_NCCALCSIZE below gives the frame's area to the page.
  const HWND window = ::CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, title->c_str(),
                                        WS_POPUP | WS_THICKFRAME | WS_MINIMIZEBOX | WS_SYSMENU, x, y, kWidth, kHeight,
                                        nullptr, nullptr, instance, main.get());
  if (window == nullptr)
    return failure("creating the main window failed (error " + std::to_string(::GetLastError()) + ")");
  return main;
}

MainWindow::~MainWindow() {
  // With the slot cleared first, the WM_DESTROY sent by DestroyWindow bypasses handle_message, so
  // deleting the object posts no quit message.
  if (window_ != nullptr) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
  }
}

void MainWindow::present() {
  ::ShowWindow(window_, ::IsIconic(window_) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(window_);
  ::SetFocus(window_);
}

HWND MainWindow::find_running() { return ::FindWindowW(kWindowClass, nullptr); }

void MainWindow::hide() { ::ShowWindow(window_, SW_HIDE); }

void MainWindow::minimize() { ::ShowWindow(window_, SW_MINIMIZE); }

// A mouse capture held on this thread has to go first, or the move loop would not get the pointer.
// SendMessageW returns once the drag is over.
void MainWindow::begin_drag() {
  ::ReleaseCapture();
  ::SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

LRESULT CALLBACK MainWindow::procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_NCCREATE and after the slot is cleared have no object to go to.
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  return self->handle_message(message, wparam, lparam);
}

LRESULT MainWindow::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_NCCALCSIZE:
      if (wparam == TRUE) return 0;  // the whole window is client area: no frame drawn
      break;
    case WM_NCHITTEST:
      return hit_test(window_, lparam);
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = {kMinWidth, kMinHeight};
      return 0;
    }
    case WM_ACTIVATE:
      // Only the low word holds the activation state; the high word tells whether the window is
      // minimized.
      if (handlers_.on_focus) handlers_.on_focus(LOWORD(wparam) != WA_INACTIVE);
      break;  // the default procedure moves the keyboard focus
    case WM_CLOSE:
      if (handlers_.on_close_request && handlers_.on_close_request()) return 0;
      ::DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);  // later messages go to the default procedure
      window_ = nullptr;
      ::PostQuitMessage(0);
      return 0;
    case kTrayMessage:
      if (handlers_.on_tray) handlers_.on_tray(wparam, lparam);
      return 0;
    case kReplyMessage: {
      std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lparam));
      if (handlers_.on_reply) handlers_.on_reply(std::move(*text));
      return 0;
    }
    case WM_SIZE:
      if (handlers_.on_resize) handlers_.on_resize();
      break;
    default:
      // A number known only at run time cannot be a case label. Zero means the registration failed
      // and would match WM_NULL.
      if (message == taskbar_created_ && taskbar_created_ != 0 && handlers_.on_taskbar_created) {
        handlers_.on_taskbar_created();
        return 0;
      }
  }
  return ::DefWindowProcW(window_, message, wparam, lparam);
}

}  // namespace korven::shell::windows_shell
