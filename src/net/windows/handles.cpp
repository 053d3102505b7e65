#include "net/windows/handles.hpp"

#include <windows.h>

#include "platform/windows/error_text.hpp"

namespace korven::net {

std::string winhttp_error_text(unsigned long code) {
  // WinHTTP's codes (12001 and up) are described in its own message table.
  return platform::windows_impl::error_text(::GetModuleHandleW(L"winhttp.dll"), code);
}

}  // namespace korven::net
