#pragma once
// Full Unicode upper-casing by the platform's text library (GLib in curl/; the system's in windows/).
#include <optional>
#include <string>
#include <string_view>

namespace korven::net {

// `text` upper-cased; nothing when it is not UTF-8.
std::optional<std::string> unicode_upper(std::string_view text);

}  // namespace korven::net
