// The checks a request passes before libcurl sees it: method, URL, headers, proxy choice,
// and what a redirect carries on.
#include <gtest/gtest.h>

#include <optional>

#include <map>

#include "net/header_lines.hpp"
#include "net/http_method.hpp"
#include "net/proxy_selection.hpp"
#include "net/redirect_policy.hpp"
#include "net/request_url.hpp"

namespace korven::net {
namespace {

// The text is upper-cased by the full Unicode rules and then compared whole, so a character may
// change or grow on the way: U+017F, the long s, becomes S. Nothing is trimmed and a NUL does not
// end the text, so "GET " and the four bytes of GET plus NUL give nullopt.
TEST(HttpMethod, FullUnicodeUpperCasingThenAnExactName) {
  const std::vector<std::pair<std::string, std::optional<HttpMethod>>> cases = {
      {"get", HttpMethod::Get},
      {"Post", HttpMethod::Post},
      {"pUT", HttpMethod::Put},
      {"delete", HttpMethod::Delete},
      {"po\xC5\xBFt", HttpMethod::Post},
      {"po\xEF\xAC\x86", HttpMethod::Post},  // U+FB06, the st ligature, upper-cases to "ST"
      {"del\xC3\xA9te", std::nullopt},
      {"patch", std::nullopt},
      {"GET ", std::nullopt},
      {"", std::nullopt},
      {std::string("GET\0", 4), std::nullopt},
      {"G\xFF"
       "ET",
       std::nullopt},
  };
  for (const auto& [text, method] : cases) EXPECT_EQ(parse_http_method(text), method) << text;
}

TEST(RequestUrl, OnlyAbsoluteHttpAndHttpsUrls) {
  for (const std::string good : {"http://127.0.0.1:8787/api/v1", "HTTPS://Api.Example.com/x?y=1#z", "https://[::1]/",
                                 "http://user:pw@localhost/"}) {
    auto url = parse_request_url(good);
    EXPECT_TRUE(url) << good << ": " << url.error();
  }
  for (const std::string bad : {"/api/v1", "api.example.com/x", "file:///etc/passwd", "ftp://h/", "http://", "", "  ",
                                "javascript:alert(1)", "http://a b/"}) {
    EXPECT_FALSE(parse_request_url(bad)) << bad;
  }
  // Scheme and host come back in lower case whatever was typed, and the port is filled in from the
  // scheme: with none in the text, https gives 443.
  auto url = parse_request_url("HTTPS://Api.Example.com/x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "api.example.com");
  EXPECT_EQ(url->port, 443);
}

TEST(RequestUrl, PortsIpv6AndTheParsersText) {
  // WinHTTP's parser leaves the fragment out of the text and writes the host in lower case;
  // libcurl's keeps both as given (it never sends the fragment, and hosts compare without case).
  constexpr bool kWinHttp =
#ifdef _WIN32
      true;
#else
      false;
#endif
  struct Case {
    std::string given;
    std::string host;
    long port;
    std::string text;
  };
  // The brackets of an IPv6 address stay part of the host. A missing path becomes "/" in the text
  // with both parsers, while a port taken from the scheme, 443 in the third row, is reported in
  // the field but not written into the text.
  const Case cases[] = {
      {"http://[::1]:8080/a?b=c", "[::1]", 8080, "http://[::1]:8080/a?b=c"},
      {"http://[::1]:8080/a?b=c#frag", "[::1]", 8080,
       kWinHttp ? "http://[::1]:8080/a?b=c" : "http://[::1]:8080/a?b=c#frag"},
      {"HTTPS://Api.Example.com", "api.example.com", 443,
       kWinHttp ? "https://api.example.com/" : "https://Api.Example.com/"},
      {"http://h:8080", "h", 8080, "http://h:8080/"},
  };
  for (const Case& c : cases) {
    auto url = parse_request_url(c.given);
    ASSERT_TRUE(url) << c.given << ": " << url.error();
    EXPECT_EQ(url->host, c.host) << c.given;
    EXPECT_EQ(url->port, c.port) << c.given;
    EXPECT_EQ(url->text, c.text) << c.given;
  }
  EXPECT_FALSE(parse_request_url("http://[::1/"));
}

TEST(RequestUrl, AHostHoldsNoControlBlankOrDelimiterEvenWhenEscaped) {
  // Escapes in a host count as the characters they stand for: %7F is DEL, %00 and %01 are
  // controls, %25 is the percent sign, %7C the bar and %5E the caret. A check of the raw text
  // alone would not see them.
  for (const std::string bad : {"http://8%7F/", "http://a%01b/", "http://a%00b/", "http://a%25b/", "http://a%7Cb/",
                                "http://a|b/", "https://a%5Eb:8443/x"}) {
    auto url = parse_request_url(bad);
    ASSERT_FALSE(url) << bad;
    EXPECT_TRUE(url.error().starts_with("invalid URL: ")) << url.error();
  }
  // A tab is dropped before the text is read: in the scheme as anywhere else.
  auto tabbed = parse_request_url("ht\ttp://h/x");
  ASSERT_TRUE(tabbed) << tabbed.error();
  EXPECT_EQ(tabbed->text, "http://h/x");
  // What the fuzzer found: the tab once hid the scheme, and the DEL reached libcurl in the host.
  EXPECT_FALSE(parse_request_url("http\t:/8\x7f"));
  for (const std::string good : {"http://xn--e1afmkfd.test/", "http://a-b_c.test/", "http://[::1]:8080/"})
    EXPECT_TRUE(parse_request_url(good)) << good;
}

// A name must be a non-empty HTTP token, so a space, colon, parenthesis or non-ASCII letter
// refuses it. A value is freer: it may be empty, hold a tab or UTF-8 text, but no CR or LF, which
// would end the line and start a header of its own.
TEST(HeaderLines, TokensForNamesAndNoControlCharactersInValues) {
  EXPECT_TRUE(check_header("X-Api-Key", "a b\tc значение"));
  EXPECT_TRUE(check_header("!#$%&'*+-.^_`|~09azAZ", ""));
  // The length 3 keeps the NUL inside the value; built from the plain literal, the string would
  // end after "a" and be a valid value.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"", "v"},
                                                                                    {"Bad Name", "v"},
                                                                                    {"Bad:Name", "v"},
                                                                                    {"Имя", "v"},
                                                                                    {"X(y)", "v"},
                                                                                    {"X", "a\rb"},
                                                                                    {"X", "a\nb"},
                                                                                    {"X", std::string("a\0b", 3)},
                                                                                    {"X", "a\x7f"},
                                                                                    {"X", "\x01"}})
    EXPECT_FALSE(check_header(name, value)) << name;
  EXPECT_EQ(header_line("Accept", "*/*"), "Accept: */*");
  EXPECT_EQ(header_line("X-Empty", ""), "X-Empty;");  // "X-Empty:" would remove the header
}

// An empty value counts as unset, so HTTP_PROXY="" lets http_proxy win. ALL_PROXY is used when the
// scheme's own variable gives nothing, and http_proxy does not serve an https request.
TEST(SelectProxy, SchemeVariableThenAllProxyUpperCaseFirst) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::string scheme;
    std::string proxy;
    // Expected to be empty when no proxy was chosen, even with NO_PROXY set to "*": the list has a
    // meaning only beside a proxy.
    std::string no_proxy;
  };
  const std::vector<Case> cases = {
      {{}, "http", "", ""},
      {{{"HTTP_PROXY", "http://up:1"}, {"http_proxy", "http://low:1"}}, "http", "http://up:1", ""},
      {{{"http_proxy", "http://low:1"}}, "http", "http://low:1", ""},
      {{{"HTTP_PROXY", ""}, {"http_proxy", "http://low:1"}}, "http", "http://low:1", ""},
      {{{"http_proxy", "http://low:1"}}, "https", "", ""},
      {{{"HTTPS_PROXY", "http://s:1"}, {"ALL_PROXY", "socks5://a:1"}}, "https", "http://s:1", ""},
      {{{"all_proxy", "socks5://a:1"}}, "https", "socks5://a:1", ""},
      {{{"ALL_PROXY", "socks5://A:1"}, {"all_proxy", "socks5://a:1"}}, "http", "socks5://A:1", ""},
      {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "localhost"}, {"no_proxy", "x"}}, "http", "http://p:1", "localhost"},
      {{{"HTTP_PROXY", "http://p:1"}, {"no_proxy", ".korven.test"}}, "http", "http://p:1", ".korven.test"},
      {{{"NO_PROXY", "*"}}, "http", "", ""},
      // In a CGI environment HTTP_PROXY can be set by a request header; only http_proxy counts.
      {{{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "http://evil:1"}}, "http", "", ""},
      {{{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "http://evil:1"}, {"http_proxy", "http://p:1"}},
       "http",
       "http://p:1",
       ""},
  };
  for (const auto& c : cases) {
    // The lookup reads the case's own map, so variables set on the machine running the test cannot
    // change the outcome.
    const EnvironmentLookup lookup = [&c](std::string_view name) -> std::optional<std::string> {
      auto found = c.environment.find(std::string(name));
      if (found == c.environment.end()) return std::nullopt;
      return found->second;
    };
    const ProxyChoice choice = select_proxy(c.scheme, lookup);
    EXPECT_EQ(choice.proxy, c.proxy) << c.scheme << " case with " << c.environment.size() << " variables";
    EXPECT_EQ(choice.no_proxy, c.no_proxy);
  }
}

TEST(RedirectedHop, MethodAndBodyAfterARedirect) {
  Hop from;
  from.url = *parse_request_url("https://api.korven.test/api/v1/x");
  from.method = HttpMethod::Put;
  from.body = "payload";
  from.headers = {{"authorization", "Bearer t"}, {"Content-Type", "application/json"}, {"X-Api-Key", "k"}};

  // 303 asks for the result to be fetched, so PUT becomes GET, the body goes, and Content-Type
  // goes with it because it described that body. Both credentials stay, since scheme, host and
  // port are unchanged.
  auto see_other = redirected_hop(from, 303, "https://api.korven.test/y");
  ASSERT_TRUE(see_other);
  EXPECT_EQ(see_other->method, HttpMethod::Get);
  EXPECT_FALSE(see_other->body);
  EXPECT_EQ(see_other->headers, (HeaderList{{"authorization", "Bearer t"}, {"X-Api-Key", "k"}}));

  // The explicit :443 is the https default, so this is the same origin as the first URL, which
  // names no port. Comparing the URL texts instead of the parsed ports would drop the credentials
  // here.
  auto temporary = redirected_hop(from, 307, "https://api.korven.test:443/z");
  ASSERT_TRUE(temporary);
  EXPECT_EQ(temporary->method, HttpMethod::Put);
  EXPECT_EQ(temporary->body, "payload");
  EXPECT_EQ(temporary->headers, from.headers);

  auto file = redirected_hop(from, 302, "file:///etc/passwd");
  ASSERT_FALSE(file);
  EXPECT_TRUE(file.error().starts_with("redirect refused: ")) << file.error();
}

// Origin means scheme, host and port together; a change in one of them is enough to drop the four
// credential headers. The refusal is a separate rule, which looks at the body and at a step from
// https to http.
TEST(RedirectedHop, CredentialsStayWithTheOriginAndBodiesNeverLeaveHttps) {
  const HeaderList credentials = {
      {"Authorization", "Bearer t"}, {"cookie", "s=1"}, {"Proxy-Authorization", "Basic eA=="}, {"x-api-key", "k"}};
  HeaderList all = credentials;
  all.emplace_back("Accept", "application/json");
  struct Case {
    std::string from;
    // nullopt means no body at all, while "" is a body of zero bytes and counts as one: the last
    // row is refused, though the third, with nullopt, may go from https to http.
    std::optional<std::string> body;
    long status;
    std::string location;
    bool credentials_kept;
    bool refused;
  };
  const Case cases[] = {
      {"https://api.korven.test:8443/x", "pw", 307, "https://api.korven.test:8443/y", true, false},
      {"https://api.korven.test:8443/x", "pw", 307, "https://API.korven.test:8443/y", true, false},
      {"https://api.korven.test:8443/x", std::nullopt, 302, "http://api.korven.test:8443/y", false, false},
      {"https://api.korven.test:8443/x", "pw", 307, "https://api.korven.test:9443/y", false, false},
      {"https://api.korven.test:8443/x", "pw", 308, "https://other.korven.test:8443/y", false, false},
      {"http://api.korven.test:8080/x", "pw", 307, "https://api.korven.test:8080/y", false, false},
      {"https://api.korven.test:8443/x", "pw", 307, "http://api.korven.test:8443/y", false, true},
      {"https://api.korven.test:8443/x", "pw", 308, "http://elsewhere.test/y", false, true},
      {"https://api.korven.test:8443/x", "", 307, "http://api.korven.test:8443/y", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + std::to_string(c.status) + " " + c.location);
    Hop from;
    from.url = *parse_request_url(c.from);
    from.method = HttpMethod::Post;
    from.body = c.body;
    from.headers = all;
    auto next = redirected_hop(from, c.status, c.location);
    if (c.refused) {
      ASSERT_FALSE(next);
      EXPECT_EQ(next.error(), "redirect refused: a request body is not sent on from https to http");
      continue;
    }
    ASSERT_TRUE(next) << next.error();
    const HeaderList expected = c.credentials_kept ? all : HeaderList{{"Accept", "application/json"}};
    EXPECT_EQ(next->headers, expected);
  }
}

TEST(RequestUrl, WhatReachesTheWireIsTheWhatwgSerialisation) {
  struct Case {
    std::string given;
    std::string sent;
  };
  // What is escaped depends on the part: a backtick and braces are escaped in the path but left
  // alone in the query. Existing escapes are not escaped again, so %41 stays %41, and the invalid
  // byte F5 is escaped as itself. The scheme keeps its case and no "/" is added, unlike in the
  // text parse_request_url returns.
  const Case cases[] = {
      {"http://h/search?q=a b", "http://h/search?q=a%20b"},
      {" \t http://h/x \x0b", "http://h/x"},
      {"\x01http://h/x\x1f", "http://h/x"},
      {"http://h/a\tb\tc", "http://h/abc"},
      {"http://h/путь?имя=Пётр", "http://h/%D0%BF%D1%83%D1%82%D1%8C?%D0%B8%D0%BC%D1%8F=%D0%9F%D1%91%D1%82%D1%80"},
      {"http://h/a\"<>`{}?x=\"'<>`{}", "http://h/a%22%3C%3E%60%7B%7D?x=%22%27%3C%3E`{}"},
      {"http://h/already%20encoded?x=%41", "http://h/already%20encoded?x=%41"},
      {"http://h/?a=1&b=2/3", "http://h/?a=1&b=2/3"},
      {"http://h:8080", "http://h:8080"},
      {"HTTPS:/h://\xf5x", "HTTPS:/h://%F5x"},  // one slash after the scheme still names a host
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wire_form(c.given), c.sent) << c.given;
    auto url = parse_request_url(c.given);
    ASSERT_TRUE(url) << c.given << ": " << url.error();
  }
  // A line break is never silently dropped: the text may be a header smuggled into the URL.
  for (const char* broken : {"http://h/\r\n", "http://h/a\nb", "\rhttp://h/"}) {
    auto url = parse_request_url(broken);
    ASSERT_FALSE(url) << broken;
    // A break at either end is refused as well, although spaces and other controls there are
    // trimmed away, so the check has to look at the text before trimming.
    EXPECT_EQ(url.error(), "invalid URL: it contains a line break (CR or LF)");
  }
  auto spaced = parse_request_url("  https://api.example.com/a b?c=d e  ");
  ASSERT_TRUE(spaced);
  // The parser's text is built from the wire form: outer spaces are gone, and inner ones are %20
  // in both path and query.
  EXPECT_EQ(spaced->text, "https://api.example.com/a%20b?c=d%20e");
}

}  // namespace
}  // namespace korven::net
