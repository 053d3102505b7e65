// A link handed to the Windows shell, which opens it with the handler of its scheme.
#include <windows.h>

#include "platform/windows/error_text.hpp"
#include "platform/windows/native_platform.hpp"
#include "platform/windows/win32/shell32.hpp"
#include "platform/windows/win32/wide_text.hpp"

namespace korven::platform::windows_impl {

// Looks ShellExecuteW up in shell32 at run time, with a separate error prefix for each step that
// can fail. Success means the shell accepted the request, not that the target finished opening.
Result<void> WindowsPlatform::open_uri(std::string_view uri) {
  const std::wstring file = to_wide(uri);
  auto library = load_shell32();
  if (!library) return failure("Failed to load shell32: " + library.error());
  auto shell_execute = shell32_function<ShellExecuteWFn>(library->get(), "ShellExecuteW");
  if (!shell_execute) return failure("Failed to get ShellExecuteW: " + shell_execute.error());
  const HINSTANCE result = (*shell_execute)(nullptr, L"open", file.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  const unsigned long long code = shell_execute_code(result);
  // The HINSTANCE is really a status number: 33 or more is success, while 2 gives "ShellExecuteW
  // failed with code: 2".
  if (code <= 32) return failure("ShellExecuteW failed with code: " + std::to_string(code));
  return {};
}

}  // namespace korven::platform::windows_impl
