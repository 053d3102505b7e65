#pragma once
// The host's texts are UTF-8; the Windows API speaks UTF-16.
#include <string>
#include <string_view>

namespace korven::platform::windows_impl {

// Invalid UTF-8 becomes U+FFFD; nothing is refused.
std::wstring to_wide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);

}  // namespace korven::platform::windows_impl
