#pragma once
#include <string>

namespace korven::net {

// WinHTTP's own description of one of its error codes (or the system's, for the others).
std::string winhttp_error_text(unsigned long code);

}  // namespace korven::net
