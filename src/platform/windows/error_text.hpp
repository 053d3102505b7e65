#pragma once
#include <string>

namespace korven::platform::windows_impl {

// "The system cannot find the file specified. (os error 2)": the system's own message for a
// Windows error code, without its line break, then the code.
std::string error_text(unsigned long code);

// The same, looking in `module`'s own message table first (a library's own codes, such as
// WinHTTP's); null: the system's table only.
std::string error_text(void* module, unsigned long code);

// The same for the calling thread's last error.
std::string last_error_text();

}  // namespace korven::platform::windows_impl
