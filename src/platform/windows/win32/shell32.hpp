#pragma once
// shell32.dll, loaded when needed rather than linked: the program starts even where the library
// cannot be loaded, and each use says for itself what that means.
#include <windows.h>

#include "platform/windows/win32/unique_handle.hpp"
#include "result.hpp"

namespace korven::platform::windows_impl {

using IsUserAnAdminFn = BOOL(WINAPI*)();
using ShellExecuteWFn = HINSTANCE(WINAPI*)(HWND, LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR, INT);

// Loaded with the critical-error box switched off for this thread while loading; failure
// carries the system's error text.
Result<UniqueLibrary> load_shell32();

// The named function of `library`, or the system's error text.
template <typename Fn>
Result<Fn> shell32_function(HMODULE library, const char* name);

// ShellExecuteW's result as a number: greater than 32 means success.
inline unsigned long long shell_execute_code(HINSTANCE result) { return reinterpret_cast<ULONG_PTR>(result); }

}  // namespace korven::platform::windows_impl
