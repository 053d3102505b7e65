#pragma once
// UTF-8 checks and cuts on whole characters, for the texts the engine reads back from its files.
#include <cstddef>
#include <string_view>

namespace korven::vpn {

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The first `max_bytes` bytes of valid UTF-8 text, ending before a character the cut would split.
std::string_view head_of(std::string_view text, std::size_t max_bytes);

// The last `max_bytes` bytes of valid UTF-8 text, starting after a character the cut would split.
std::string_view tail_of(std::string_view text, std::size_t max_bytes);

}  // namespace korven::vpn
