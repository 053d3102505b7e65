#pragma once
// Response bodies as text: the character set named by the Content-Type, UTF-8 otherwise, and
// U+FFFD for every byte sequence that is invalid in it.
#include <string>
#include <string_view>

namespace korven::net {

// The charset parameter of a Content-Type value ("" when none is named), lower case, quotes removed.
std::string charset_of(std::string_view content_type);

// `bytes` decoded as `charset` into UTF-8 that is always valid. A byte-order mark at the start
// decides the encoding and is removed; an unknown charset reads as UTF-8; labels follow the
// web's names (so "iso-8859-1" and "us-ascii" read as windows-1252, as browsers read them).
std::string decode_body(std::string_view bytes, std::string_view charset);

}  // namespace korven::net
