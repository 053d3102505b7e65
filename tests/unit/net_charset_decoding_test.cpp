// Response bodies as text, over each platform's character set converter (iconv on Linux, the
// code pages on Windows): the same table runs natively and under wine.
#include "net/charset_decoding.hpp"

#include <gtest/gtest.h>

#include <random>

#include "vpn/utf8_text.hpp"

namespace korven::net {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";
constexpr bool kCodePages =
#ifdef _WIN32
    true;
#else
    false;
#endif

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
      {"a\xFF"
       "b",
       "a" + kFffd + "b"},
      {"\xE2\x82"
       "A",
       kFffd + "A"},                                        // a cut-off sequence is one replacement
      {"\xED\xA0\x80", kFffd + kFffd + kFffd},              // an encoded surrogate is not UTF-8
      {"\xC0\xAF", kFffd + kFffd},                          // nor is an overlong form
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
      {"\xF0\xD2\xC9\xD7\xC5\xD4", "koi8-r", "Привет"},
      {"caf\xE9", "iso-8859-1", "café"},
      {"\x80", "us-ascii", "€"},  // read as windows-1252, as browsers do
      // The one byte windows-1251 leaves unassigned: iconv refuses it, the Windows code page
      // passes it on as U+0098 (as the web's index of the set does).
      {"\x98", "windows-1251", kCodePages ? "\xC2\x98" : kFffd},
      {"ok", "no-such-charset", "ok"},
      {"ok\xFF", "utf-8//TRANSLIT", "ok" + kFffd},  // not a label: read as UTF-8
      {"\xEF\xBB\xBF{}", "windows-1251", "{}"},
      {std::string("\xFF\xFE{\0}\0", 6), "", "{}"},
      {std::string("\xFE\xFF\0{\0}", 6), "utf-8", "{}"},
      {std::string("{\0\x00\xD8}\0", 6), "utf-16le", "{" + kFffd + "}"},  // a lone surrogate
      {std::string("{\0}", 3), "utf-16le", "{" + kFffd},                  // half a code unit at the end
      {std::string("\xFF\xFE"
                   "A\0\x3D\xD8\x00\xDE",
                   8),
       "", "A\xF0\x9F\x98\x80"},                                 // a surrogate pair
      {std::string("\0A\xD8\x3D", 4), "utf-16be", "A" + kFffd},  // a lone high surrogate at the end
      {"plain \xD0\xB4", "no-such-charset", "plain д"},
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
      EXPECT_TRUE(vpn::is_valid_utf8(text)) << charset;
    }
  }
}

}  // namespace
}  // namespace korven::net
