#pragma once
// An owning wrapper for WinHTTP's handles, and the texts of its error codes.
#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <string>

namespace korven::net {

struct InternetDeleter {
  void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
// A session, connection or request handle.
using Internet = std::unique_ptr<void, InternetDeleter>;

// WinHTTP's own description of one of its error codes (or the system's, for the others).
std::string winhttp_error_text(unsigned long code);

}  // namespace korven::net
