#include "net/charset_decoding.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <random>

namespace korven::net {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

// GLib's check counts NUL as invalid; it is valid UTF-8 (and JSON carries it), so each run
// between NULs is checked on its own.
bool valid_utf8(std::string_view text) {
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\0', start), text.size());
    if (!g_utf8_validate_len(text.data() + start, static_cast<gsize>(end - start), nullptr)) return false;
    start = end + 1;
  }
  return true;
}

TEST(CharsetOf, ReadsTheParameterWhereverItStands) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"text/plain; charset=windows-1251", "windows-1251"},
      {"application/json;charset=UTF-8", "utf-8"},
      {"text/html; Charset=\"KOI8-R\" ; format=flowed", "koi8-r"},
      {"text/plain; format=flowed; charset= utf-8 ", "utf-8"},
      {"application/json", ""},
      {"", ""},
      {"text/plain; charsets=koi8-r", ""},
  };
  for (const auto& [content_type, charset] : cases) EXPECT_EQ(charset_of(content_type), charset) << content_type;
}

TEST(DecodeBody, InvalidUtf8BecomesOneReplacementPerMaximalBadSubpart) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain ascii", "plain ascii"},
      {"\xD0\x9F\xD1\x80\xD0\xB8", "При"},
      {"a\xFF" "b", "a" + kFffd + "b"},
      {"\xE2\x82" "A", kFffd + "A"},                  // a cut-off sequence is one replacement
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},        // an encoded surrogate is not UTF-8
      {"\xC0\xAF", kFffd + kFffd},                    // nor is an overlong form
      {"\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},  // nor anything above U+10FFFF
      {"\xF0\x9F\x94\x92", "\xF0\x9F\x94\x92"},
      {"end\xF0\x9F\x94", "end" + kFffd},
      {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(decode_body(bytes, ""), text);
}

TEST(DecodeBody, NamedCharsetsAndByteOrderMarks) {
  struct Case {
    std::string bytes;
    std::string charset;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251", "Привет"},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "cp1251", "Привет"},
      {"\xF2\xC1\xDA", "koi8-r", "Раз"},
      {"caf\xE9", "iso-8859-1", "café"},
      {"\x80", "us-ascii", "€"},  // read as windows-1252, as browsers do
      {"\x98", "windows-1251", kFffd},  // the one byte windows-1251 leaves unassigned
      {"ok", "no-such-charset", "ok"},
      {"ok\xFF", "utf-8//TRANSLIT", "ok" + kFffd},  // not a label: read as UTF-8
      {"\xEF\xBB\xBF{}", "windows-1251", "{}"},
      {std::string("\xFF\xFE{\0}\0", 6), "", "{}"},
      {std::string("\xFE\xFF\0{\0}", 6), "utf-8", "{}"},
      {std::string("{\0\x00\xD8}\0", 6), "utf-16le", "{" + kFffd + "}"},  // a lone surrogate
      {std::string("{\0}", 3), "utf-16le", "{" + kFffd},                 // half a code unit at the end
  };
  for (const auto& c : cases) EXPECT_EQ(decode_body(c.bytes, c.charset), c.text) << c.charset;
}

TEST(DecodeBody, AnyBytesGiveValidUtf8) {
  std::mt19937 random(20261215);
  for (const char* charset : {"", "windows-1251", "shift_jis", "utf-16be", "iso-2022-jp", "gb18030"}) {
    for (int round = 0; round < 200; ++round) {
      std::string bytes(static_cast<std::size_t>(random() % 64), '\0');
      for (char& byte : bytes) byte = static_cast<char>(random() % 256);
      const std::string text = decode_body(bytes, charset);
      EXPECT_TRUE(valid_utf8(text)) << charset;
    }
  }
}

}  // namespace
}  // namespace korven::net
