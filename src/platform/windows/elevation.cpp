// Administrator rights: IsUserAnAdmin, and a copy of the program started elevated through the
// shell's "runas" verb. Every failure is silent: the program then runs on without rights.
#include <windows.h>

#include "platform/windows/elevation.hpp"
#include "platform/windows/error_text.hpp"
#include "platform/windows/native_platform.hpp"
#include "platform/windows/win32/command_line.hpp"
#include "platform/windows/win32/shell32.hpp"
#include "platform/windows/win32/wide_text.hpp"

namespace korven::platform::windows_impl {
namespace {

// The arguments after the program path, joined by one blank each, as they were split.
std::wstring relaunch_parameters() {
  const std::vector<std::wstring> words = split_command_line(::GetCommandLineW());
  std::wstring parameters;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (i > 1) parameters += L' ';
    parameters += words[i];
  }
  return parameters;
}

}  // namespace

bool WindowsPlatform::is_administrator() {
  auto library = load_shell32();
  if (!library) return false;
  auto is_user_an_admin = shell32_function<IsUserAnAdminFn>(library->get(), "IsUserAnAdmin");
  return is_user_an_admin && (*is_user_an_admin)() != 0;
}

ElevationOutcome relaunch_elevated() {
  auto library = load_shell32();
  if (!library) return ElevationOutcome::Unavailable;
  auto is_user_an_admin = shell32_function<IsUserAnAdminFn>(library->get(), "IsUserAnAdmin");
  if (!is_user_an_admin) return ElevationOutcome::Unavailable;
  if ((*is_user_an_admin)() != 0) return ElevationOutcome::Started;  // nothing to hand over
  auto executable = WindowsPlatform().executable_path();
  if (!executable) return ElevationOutcome::Unavailable;
  const std::wstring parameters = relaunch_parameters();
  auto shell_execute = shell32_function<ShellExecuteWFn>(library->get(), "ShellExecuteW");
  if (!shell_execute) return ElevationOutcome::Unavailable;
  const HINSTANCE started =
      (*shell_execute)(nullptr, L"runas", executable->wstring().c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL);
  // The elevated copy runs everything from the start; nothing has been created here yet.
  if (shell_execute_code(started) > 32) ::ExitProcess(0);
  return ElevationOutcome::Refused;
}

}  // namespace korven::platform::windows_impl
