// The start at login through the per-user Run key, and what the core cannot show by itself.
#include <windows.h>

#include "platform/app_context.hpp"
#include "platform/windows/error_text.hpp"
#include "platform/windows/native_platform.hpp"
#include "platform/windows/win32/command_line.hpp"
#include "platform/windows/win32/wide_text.hpp"

namespace korven::platform::windows_impl {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Reading, deleting and writing all take the name from here, so they address the same registry
// value.
std::wstring value_name() { return to_wide(kProductName); }

}  // namespace

Result<bool> WindowsPlatform::starts_at_login() {
  // No buffer is passed, so this asks only whether a string value exists; the command stored in it
  // is not compared with this program's path.
  const LSTATUS status =
      RegGetValueW(HKEY_CURRENT_USER, kRunKey, value_name().c_str(), RRF_RT_REG_SZ, nullptr, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS)
    return failure("cannot read the Run key: " + error_text(static_cast<unsigned long>(status)));
  return true;
}

Result<void> WindowsPlatform::set_start_at_login(bool enabled) {
  if (!enabled) {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, value_name().c_str());
    // A value that is already absent is the wanted state, so switching off twice succeeds.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
      return failure("cannot change the Run key: " + error_text(static_cast<unsigned long>(status)));
    return {};
  }
  auto program = executable_path();
  if (!program) return failure("cannot name the program for the Run key: " + program.error());
  // The path is quoted when it holds blanks, so that the switch after it stays a separate
  // argument.
  const std::wstring command = quote_argument(program->wstring()) + L" --background";
  // The size is in bytes and includes the terminating null: a command of 10 characters is stored
  // as 22 bytes.
  const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, kRunKey, value_name().c_str(), REG_SZ, command.c_str(),
                                         static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  if (status != ERROR_SUCCESS)
    return failure("cannot change the Run key: " + error_text(static_cast<unsigned long>(status)));
  return {};
}

}  // namespace korven::platform::windows_impl
