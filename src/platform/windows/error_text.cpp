/*
 * Turns Windows error codes into one line of UTF-8 text. The other two functions end in the
 * overload taking a module, which asks FormatMessageW, trims the line end and appends the code.
 */
#include "platform/windows/error_text.hpp"

#include <windows.h>

#include "platform/windows/win32/wide_text.hpp"

namespace korven::platform::windows_impl {

std::string error_text(unsigned long code) { return error_text(nullptr, code); }

std::string error_text(void* module, unsigned long code) {
  wchar_t buffer[2048];
  const DWORD source = module != nullptr ? FORMAT_MESSAGE_FROM_HMODULE : 0;
  // No insert arguments are passed, so placeholders such as %1 must stay as plain text.
  DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | source, module, code, 0,
                                  buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  // The system ends its messages with CR LF (and sometimes a blank); the text is one line.
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' || buffer[length - 1] == L' '))
    --length;
  // A failed lookup leaves length 0: code 99999 then gives "Unknown error 99999 (os error 99999)".
  std::string message =
      length > 0 ? to_utf8(std::wstring_view(buffer, length)) : "Unknown error " + std::to_string(code);
  return message + " (os error " + std::to_string(code) + ")";
}

std::string last_error_text() { return error_text(::GetLastError()); }

}  // namespace korven::platform::windows_impl
