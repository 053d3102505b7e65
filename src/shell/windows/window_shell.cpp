// The Windows window shell: the frameless main window, the tray icon and the message loop, over
// the WebView2 runtime found at run time.
#include "shell/window_shell.hpp"

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "shell/windows/main_window.hpp"
#include "shell/windows/tray.hpp"
#include "shell/windows/webview_runtime.hpp"

namespace korven::shell {
namespace {

using windows_shell::MainWindow;
using windows_shell::Tray;

constexpr int kIconResource = 1;  // korven.rc

struct IconDeleter {
  void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

class Win32Shell final : public WindowShell, public WindowControl {
 public:
  explicit Win32Shell(ShellParts parts) : parts_(std::move(parts)) {}

  Result<void> start();
  int run() override;
  void present() override { window_->present(); }
  void hide() override { window_->hide(); }
  void minimize() override { window_->minimize(); }
  bool tray_shown() const override { return tray_ != nullptr; }

 private:
  ShellParts parts_;
  UniqueIcon icon_;  // outlives the window and the tray that show it
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Tray> tray_;
};

Result<void> Win32Shell::start() {
  icon_.reset(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource),
                                               IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                               ::GetSystemMetrics(SM_CYSMICON), 0)));
  if (!icon_) return failure("the program's icon is missing (error " + std::to_string(::GetLastError()) + ")");

  auto window = MainWindow::create(
      icon_.get(), {.on_close_request = [this] { return parts_.on_close_request(*this) == CloseDecision::Veto; },
              .on_focus = [](bool) {},
              .on_tray = [this](WPARAM wparam, LPARAM lparam) { if (tray_) tray_->on_message(wparam, lparam); },
              .on_taskbar_created = [this] { if (tray_) tray_->add_again(); }});
  if (!window) return failure(window.error());
  window_ = std::move(*window);

  auto tray = Tray::create(window_->handle(), icon_.get(), parts_.tray,
                           [this](TrayItem item) { parts_.on_tray_item(item, *this); });
  if (!tray) return failure(tray.error());
  tray_ = std::move(*tray);
  window_->present();

  auto program = parts_.context.platform.executable_path();
  auto runtime = program ? windows_shell::find_webview_runtime(program->parent_path())
                         : Result<windows_shell::WebViewRuntime>(failure("the program's path: " + program.error()));
  if (!runtime) {
    const std::wstring text = windows_shell::missing_runtime_text(runtime.error());
    ::MessageBoxW(window_->handle(), text.c_str(), L"KORVEN", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return failure("the WebView2 runtime is missing: " + runtime.error());
  }
  // The page host on the runtime (environment, controller, asset answers, bridge) is the next
  // step; until it exists a present runtime is reported, not silently ignored.
  return failure("WebView2 runtime " + runtime->version + " found, but this build has no page host on it yet");
}

int Win32Shell::run() {
  MSG message;
  BOOL got;
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return got < 0 ? 1 : static_cast<int>(message.wParam);
}

}  // namespace

Result<std::unique_ptr<WindowShell>> WindowShell::build(ShellParts parts) {
  auto shell = std::make_unique<Win32Shell>(std::move(parts));
  if (auto started = shell->start(); !started) return failure(started.error());
  return std::unique_ptr<WindowShell>(std::move(shell));
}

}  // namespace korven::shell
