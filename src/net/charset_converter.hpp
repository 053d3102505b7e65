#pragma once
// The platform's character set converter under the body decoding: iconv in curl/, the Windows
// code pages in windows/.
#include <optional>
#include <string>
#include <string_view>

namespace korven::net {

// `bytes` in the character set `name` (an iconv name: "WINDOWS-1251", "KOI8-R", "UTF-16LE",
// ...) as valid UTF-8, U+FFFD for every invalid sequence; nothing when the set is unknown.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& name);

}  // namespace korven::net
