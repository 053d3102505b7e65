#pragma once
// The host's texts are UTF-8; the Windows API speaks UTF-16.
#include <string>
#include <string_view>

#include "result.hpp"

namespace korven::platform::windows_impl {

// Invalid UTF-8 becomes U+FFFD; nothing is refused.
std::wstring to_wide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

// The same for texts handed to or taken from the window system, where a replaced character
// would show the user something else than was meant: invalid input is refused with a clear text.
Result<std::wstring> to_wide_checked(std::string_view text);
Result<std::string> to_utf8_checked(std::wstring_view text);

}  // namespace korven::platform::windows_impl
