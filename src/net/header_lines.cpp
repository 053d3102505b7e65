/*
 * Checks header names and values byte by byte and formats them as request lines. The formatter
 * checks nothing itself, so check_header has to come first. Bytes are tested as unsigned char:
 * where char is signed, one above 0x7F would otherwise be negative and count as a control
 * character. Such a byte is refused in a name but accepted in a value.
 */
#include "net/header_lines.hpp"

#include <algorithm>

#include "net/ascii_case.hpp"

namespace korven::net {
namespace {

bool is_token_char(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower: 'A' is 0x41 and becomes 0x61, 'a'. No byte other
  // than a letter lands in the range.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_forbidden_in_value(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7f; }

}  // namespace

Result<void> check_header(std::string_view name, std::string_view value) {
  if (name.empty()) return failure("invalid HTTP header name: the name is empty");
  if (!std::all_of(name.begin(), name.end(), [](char c) { return is_token_char(static_cast<unsigned char>(c)); }))
    return failure("invalid HTTP header name `" + std::string(name) +
                   "`: only letters, digits and !#$%&'*+-.^_`|~ are allowed");
  if (std::any_of(value.begin(), value.end(),
                  [](char c) { return is_forbidden_in_value(static_cast<unsigned char>(c)); }))
    return failure("invalid HTTP header value for `" + std::string(name) +
                   "`: it contains a line break or another control character");
  return {};
}

std::string header_line(std::string_view name, std::string_view value) {
  if (value.empty()) return std::string(name) + ";";
  return std::string(name) + ": " + std::string(value);
}

bool same_header_name(std::string_view a, std::string_view b) { return equal_ignoring_ascii_case(a, b); }

}  // namespace korven::net
