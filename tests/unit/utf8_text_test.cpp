/*
 * Checks the UTF-8 validity test and the two functions that shorten text from either end to a byte
 * limit without splitting a character.
 */
#include <gtest/gtest.h>

#include "vpn/utf8_text.hpp"

namespace korven {
namespace {

TEST(Utf8Text, AcceptsOnlyWellFormedText) {
  const struct {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\u0444\u2014\U0001F600", true},
      {std::string("nul\0inside", 10), true},
      {"\xC0\xAF", false},          // overlong "/"
      {"\xE0\x80\xAF", false},      // overlong, three bytes
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\x80", false},              // a stray continuation byte
      {"\xD1", false},              // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(vpn::is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(Utf8Text, CutsOnWholeCharacters) {
  EXPECT_EQ(vpn::head_of("ab\u0444", 3), "ab");
  EXPECT_EQ(vpn::head_of("ab\u0444", 4), "ab\u0444");
  EXPECT_EQ(vpn::tail_of("\u0444ab", 3), "ab");
  EXPECT_EQ(vpn::tail_of("\u0444ab", 4), "\u0444ab");
  EXPECT_EQ(vpn::tail_of("\U0001F600", 3), "");
}

}  // namespace
}  // namespace korven
