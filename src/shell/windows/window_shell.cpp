// The Windows window shell: the frameless main window, the tray icon and the message loop, over
// the WebView2 runtime found at run time.
#include "shell/window_shell.hpp"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "ipc/window_operation.hpp"
#include "platform/app_folders.hpp"
#include "shell/window_operations.hpp"
#include "shell/windows/main_window.hpp"
#include "shell/windows/page_host.hpp"
#include "shell/windows/tray.hpp"
#include "shell/windows/webview_runtime.hpp"

namespace korven::shell {
namespace {

using windows_shell::MainWindow;
using windows_shell::Tray;

constexpr int kIconResource = 1;  // korven.rc

// LoadImageW is called without LR_SHARED, so the program owns the icon and has to destroy it.
struct IconDeleter {
  void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// The window thread's single-threaded COM apartment, which WebView2 requires.
class ComApartment {
 public:
  // S_FALSE, for a thread already in such an apartment, is a success too and needs its own
  // CoUninitialize. A thread in the multithreaded apartment gives a failure, and then there is
  // nothing to undo.
  ComApartment() : joined_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() {
    if (joined_) ::CoUninitialize();
  }
  // A copy would call CoUninitialize a second time for one CoInitializeEx.
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  bool joined() const { return joined_; }

 private:
  bool joined_;
};

// Built in steps by start(): icon, window, tray, runtime, page; run() then dispatches messages
// until a quit. The callbacks handed out keep `this`, so the object must stay at one address.
// Members are destroyed in reverse order of declaration, so moving one changes what it outlives.
class Win32Shell final : public WindowShell, public WindowControl {
 public:
  explicit Win32Shell(ShellParts parts) : parts_(std::move(parts)) {}
  ~Win32Shell() override {
    // reset() clears page_ before it deletes the page, so a window callback during the teardown
    // finds null and does nothing.
    page_.reset();  // before the window it draws in and the loader it came from
  }

  Result<void> start();
  int run() override;
  void present() override { window_->present(); }
  void hide() override { window_->hide(); }
  void minimize() override { window_->minimize(); }
  bool tray_shown() const override { return tray_ != nullptr; }

 private:
  Result<void> show_page(windows_shell::WebViewRuntime runtime);
  Result<void> window_operation(ipc::WindowOperation operation);
  void page_failed(const std::string& reason);

  ShellParts parts_;
  // Declared before the window and the page, so COM is left only after both are gone.
  ComApartment apartment_;
  UniqueIcon icon_;  // outlives the window and the tray that show it
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<Tray> tray_;
  std::optional<windows_shell::WebViewRuntime> runtime_;  // its loader outlives the page
  std::unique_ptr<windows_shell::PageHost> page_;
};

Result<void> Win32Shell::start() {
  icon_.reset(static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                              ::GetSystemMetrics(SM_CXSMICON), ::GetSystemMetrics(SM_CYSMICON), 0)));
  if (!icon_) return failure("the program's icon is missing (error " + std::to_string(::GetLastError()) + ")");

  // Messages can arrive while tray_ or page_ is still empty, for example while the missing-runtime
  // box is up, hence the test in each callback that uses them.
  auto window = MainWindow::create(
      icon_.get(), {.on_close_request = [this] { return parts_.on_close_request(*this) == CloseDecision::Veto; },
                    // The page hears of focus from the web view's own focus events; an activated
                    // window hands the keyboard focus to the page.
                    .on_focus =
                        [this](bool active) {
                          if (active && page_) page_->take_focus();
                        },
                    .on_tray =
                        [this](WPARAM wparam, LPARAM lparam) {
                          if (tray_) tray_->on_message(wparam, lparam);
                        },
                    .on_taskbar_created =
                        [this] {
                          // Explorer announces a new taskbar, for example after its own restart,
                          // and the icons of the old one are gone.
                          if (tray_) tray_->add_again();
                        },
                    .on_reply =
                        [this](const std::string& text) {
                          if (page_) page_->deliver_reply(text);
                        },
                    .on_resize =
                        [this] {
                          if (page_) page_->fit_to_window();
                        }});
  if (!window) return failure(window.error());
  window_ = std::move(*window);

  // Comes after the window because it needs the handle; the tray's messages return through on_tray
  // above.
  auto tray = Tray::create(window_->handle(), icon_.get(), parts_.tray,
                           [this](TrayItem item) { parts_.on_tray_item(item, *this); });
  if (!tray) return failure(tray.error());
  tray_ = std::move(*tray);
  // Shown before the search for the runtime, so that the error box below has a visible owner.
  window_->present();

  auto program = parts_.context.platform.executable_path();
  // An unknown program path becomes a failed runtime, so both cases end in the same box.
  auto runtime = program ? windows_shell::find_webview_runtime(program->parent_path())
                         : Result<windows_shell::WebViewRuntime>(failure("the program's path: " + program.error()));
  if (!runtime) {
    const std::wstring text = windows_shell::missing_runtime_text(runtime.error());
    ::MessageBoxW(window_->handle(), text.c_str(), L"KORVEN", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    return failure("the WebView2 runtime is missing: " + runtime.error());
  }
  return show_page(std::move(*runtime));
}

Result<void> Win32Shell::show_page(windows_shell::WebViewRuntime runtime) {
  if (!apartment_.joined()) return failure("the window thread has no COM apartment for WebView2");
  platform::Platform& platform = parts_.context.platform;
  // The page's profile, and with it the saved sign-in, in local AppData "com.korven.client".
  auto profile = platform::prepare_app_folder(platform, platform::AppFolder::Local);
  if (!profile) return failure("the web view's profile folder: " + profile.error());
  // Stored in the member first: create_environment is code inside the loader library, which has to
  // stay loaded after this method returns.
  runtime_.emplace(std::move(runtime));
  auto page = windows_shell::PageHost::start(
      {.window = window_->handle(),
       .create_environment = runtime_->create_environment,
       .user_data_folder = *profile,
       .dispatcher = parts_.dispatcher,
       .platform = platform,
       .window_action = [this](ipc::WindowOperation operation) { return window_operation(operation); },
       .on_failure = [this](const std::string& reason) { page_failed(reason); }});
  if (!page) return failure(page.error());
  page_ = std::move(*page);
  return {};
}

Result<void> Win32Shell::window_operation(ipc::WindowOperation operation) {
  return run_window_operation(operation, *this, parts_.on_close_request, [this]() -> Result<void> {
    // GetAsyncKeyState reports the physical buttons, so with swapped buttons the primary one is
    // the right.
    const int primary = ::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
    // The high bit says the button is down now. A short click can be over before the page's
    // request gets here, and the drag is then refused.
    if ((::GetAsyncKeyState(primary) & 0x8000) == 0) return failure(std::string(kNoButtonHeld));
    window_->begin_drag();
    return {};
  });
}

// The runtime refused the environment or the controller after the start: said as a missing
// runtime is (an outdated or broken one is the likely cause), then the program ends non-zero.
void Win32Shell::page_failed(const std::string& reason) {
  std::fprintf(stderr, "error while building the KORVEN application: %s\n", reason.c_str());
  // The quit is posted only after the box closes, because a pending quit would end the box's own
  // message loop at once.
  const std::wstring text = windows_shell::missing_runtime_text(reason);
  ::MessageBoxW(window_->handle(), text.c_str(), L"KORVEN", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  ::PostQuitMessage(1);
}

int Win32Shell::run() {
  MSG message;
  BOOL got;
  // GetMessageW returns 0 for WM_QUIT and -1 for an error, so a plain test for non-zero would loop
  // on errors.
  while ((got = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  // After a quit, wParam holds the code given to PostQuitMessage: 1 from page_failed becomes the
  // result here.
  return got < 0 ? 1 : static_cast<int>(message.wParam);
}

}  // namespace

Result<std::unique_ptr<WindowShell>> WindowShell::build(ShellParts parts) {
  auto shell = std::make_unique<Win32Shell>(std::move(parts));
  // On failure the shell is destroyed here with whatever start() had built, and only the error
  // text goes on to the caller.
  if (auto started = shell->start(); !started) return failure(started.error());
  return std::unique_ptr<WindowShell>(std::move(shell));
}

}  // namespace korven::shell
