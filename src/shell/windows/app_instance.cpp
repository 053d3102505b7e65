// The one running instance in a Windows session: a named mutex of the session's own namespace.
// A later start finds it taken and brings the running instance's window forward.
#include "shell/app_instance.hpp"

#include <windows.h>

#include <string>

#include "platform/app_context.hpp"
#include "platform/windows/win32/unique_handle.hpp"
#include "shell/windows/main_window.hpp"

namespace korven::shell {
namespace {

// Held for the life of the process: the system releases the name when the process ends.
platform::windows_impl::UniqueHandle& held_name() {
  static platform::windows_impl::UniqueHandle name;
  return name;
}

bool name_taken_by_another = false;

}  // namespace

Result<std::unique_ptr<AppInstance>> AppInstance::claim() {
  const std::string name = "Local\\" + std::string(kAppIdentifier);
  held_name() = platform::windows_impl::UniqueHandle(::CreateMutexA(nullptr, FALSE, name.c_str()));
  if (!held_name())
    return failure("cannot claim the application's name (error " + std::to_string(::GetLastError()) + ")");
  name_taken_by_another = ::GetLastError() == ERROR_ALREADY_EXISTS;
  return std::unique_ptr<AppInstance>(new AppInstance(nullptr));
}

AppInstance::~AppInstance() = default;

bool AppInstance::remote() const { return name_taken_by_another; }

GDBusConnection* AppInstance::bus() const { return nullptr; }

Result<void> AppInstance::hand_over(const LaunchRequest& request) {
  // The page host that would take a link is not built on Windows yet: say so rather than drop it.
  if (!request.links.empty()) return failure("handing a link to the running KORVEN is not supported on Windows yet");
  const HWND running = windows_shell::MainWindow::find_running();
  if (running == nullptr) return failure("KORVEN is starting or ending in this session; try again");
  ::ShowWindow(running, ::IsIconic(running) ? SW_RESTORE : SW_SHOW);
  ::SetForegroundWindow(running);
  return {};
}

}  // namespace korven::shell
