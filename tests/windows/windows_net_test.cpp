// The Windows counterparts of the HTTP client's libraries: code pages for the body, the
// system's upper-casing for the method, WinHTTP's URL parser under the request checks.
#include <gtest/gtest.h>

#include "net/charset_decoding.hpp"
#include "net/http_method.hpp"
#include "net/request_url.hpp"

namespace korven::net {
namespace {

TEST(WindowsBodyDecoding, CodePagesUtf16AndUnknownSets) {
  const struct {
    std::string bytes;
    std::string charset;
    std::string text;
  } cases[] = {
      {"\xcf\xf0\xe8\xe2\xe5\xf2", "windows-1251", "Привет"},
      {"\xf0\xd2\xc9\xd7\xc5\xd4", "koi8-r", "Привет"},
      {"caf\xe9", "iso-8859-1", "café"},  // read as windows-1252, as the web does
      {std::string("\xff\xfe" "A\0\x3d\xd8\x00\xde", 8), "", "A\xF0\x9F\x98\x80"},  // UTF-16LE by its byte-order mark
      {std::string("\0A\xd8\x3d", 4), "utf-16be", "A\xEF\xBF\xBD"},  // a lone surrogate
      {std::string("A\0B", 3), "utf-16le", "A\xEF\xBF\xBD"},  // an odd byte at the end
      {"plain \xd0\xb4", "no-such-charset", "plain д"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_body(c.bytes, c.charset), c.text) << c.charset;
}

TEST(WindowsHttpMethod, SpecialCasingsReachAsciiNames) {
  EXPECT_EQ(parse_http_method("po\xEF\xAC\x86"), HttpMethod::Post);  // U+FB06, the st ligature
  EXPECT_EQ(parse_http_method("del\xC3\xA9te"), std::nullopt);
}

TEST(WindowsRequestUrl, PortsIpv6AndNormalisedText) {
  auto v6 = parse_request_url("http://[::1]:8080/a?b=c#frag");
  ASSERT_TRUE(v6) << v6.error();
  EXPECT_EQ(v6->host, "[::1]");
  EXPECT_EQ(v6->port, 8080);
  EXPECT_EQ(v6->text, "http://[::1]:8080/a?b=c");
  auto plain = parse_request_url("HTTPS://Api.Example.com");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->text, "https://api.example.com/");
  EXPECT_EQ(plain->port, 443);
  EXPECT_FALSE(parse_request_url("http://[::1/"));
}

}  // namespace
}  // namespace korven::net
