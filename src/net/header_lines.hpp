#pragma once
// The page's header entries, checked and turned into request header lines.
#include <string>
#include <string_view>

#include "result.hpp"

namespace korven::net {

// A name must be an HTTP token; a value must hold no CR, LF, NUL or other control character
// but the tab. Anything else could end the header early and smuggle in lines of the page's
// choosing, so such an entry fails the whole request before anything is sent.
Result<void> check_header(std::string_view name, std::string_view value);

// The line for libcurl: "Name: value", or "Name;" for an empty value (libcurl reads "Name:"
// as "do not send this header").
std::string header_line(std::string_view name, std::string_view value);

bool same_header_name(std::string_view a, std::string_view b);

}  // namespace korven::net
