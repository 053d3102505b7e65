/*
 * Loads shell32.dll at run time and looks up typed functions in it, turning each failure into the
 * system's error text.
 */
#include "platform/windows/win32/shell32.hpp"

#include "platform/windows/error_text.hpp"

namespace korven::platform::windows_impl {

Result<UniqueLibrary> load_shell32() {
  DWORD previous_mode = 0;
  const bool mode_set = ::SetThreadErrorMode(SEM_FAILCRITICALERRORS, &previous_mode) != 0;
  UniqueLibrary library(::LoadLibraryW(L"shell32.dll"));
  // Read before the old mode is restored, since that call may overwrite the thread's last error.
  const DWORD error = ::GetLastError();
  if (mode_set) ::SetThreadErrorMode(previous_mode, nullptr);
  if (!library) return failure(error_text(error));
  return library;
}

template <typename Fn>
Result<Fn> shell32_function(HMODULE library, const char* name) {
  FARPROC address = ::GetProcAddress(library, name);
  if (address == nullptr) return failure(last_error_text());
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(address));
}

// The template's body is in this file, so another function type needs its own line here to link.
template Result<IsUserAnAdminFn> shell32_function<IsUserAnAdminFn>(HMODULE, const char*);
template Result<ShellExecuteWFn> shell32_function<ShellExecuteWFn>(HMODULE, const char*);

}  // namespace korven::platform::windows_impl
