// The checks a request passes before libcurl sees it: method, URL, headers, proxy choice,
// and what a redirect carries on.
#include <gtest/gtest.h>

#include <map>

#include "net/header_lines.hpp"
#include "net/http_method.hpp"
#include "net/proxy_selection.hpp"
#include "net/redirect_policy.hpp"
#include "net/request_url.hpp"

namespace korven::net {
namespace {

TEST(HttpMethod, FullUnicodeUpperCasingThenAnExactName) {
  const std::vector<std::pair<std::string, std::optional<HttpMethod>>> cases = {
      {"get", HttpMethod::Get},     {"Post", HttpMethod::Post},  {"pUT", HttpMethod::Put},
      {"delete", HttpMethod::Delete}, {"po\xC5\xBFt", HttpMethod::Post},
      {"patch", std::nullopt},      {"GET ", std::nullopt},      {"", std::nullopt},
      {std::string("GET\0", 4), std::nullopt}, {"G\xFF" "ET", std::nullopt},
  };
  for (const auto& [text, method] : cases) EXPECT_EQ(parse_http_method(text), method) << text;
}

TEST(RequestUrl, OnlyAbsoluteHttpAndHttpsUrls) {
  for (const std::string good : {"http://127.0.0.1:8787/api/v1", "HTTPS://Api.Example.com/x?y=1#z",
                                 "https://[::1]/", "http://user:pw@localhost/"}) {
    auto url = parse_request_url(good);
    EXPECT_TRUE(url) << good << ": " << url.error();
  }
  for (const std::string bad : {"/api/v1", "api.example.com/x", "file:///etc/passwd", "ftp://h/", "http://",
                                "", "javascript:alert(1)", "http://a b/", "http://h/\r\n"}) {
    EXPECT_FALSE(parse_request_url(bad)) << bad;
  }
  auto url = parse_request_url("HTTPS://Api.Example.com/x");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "api.example.com");
  EXPECT_EQ(url->port, 443);
}

TEST(HeaderLines, TokensForNamesAndNoControlCharactersInValues) {
  EXPECT_TRUE(check_header("X-Api-Key", "a b\tc значение"));
  EXPECT_TRUE(check_header("!#$%&'*+-.^_`|~09azAZ", ""));
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"", "v"}, {"Bad Name", "v"}, {"Bad:Name", "v"}, {"Имя", "v"}, {"X(y)", "v"},
           {"X", "a\rb"}, {"X", "a\nb"}, {"X", std::string("a\0b", 3)}, {"X", "a\x7f"}, {"X", "\x01"}})
    EXPECT_FALSE(check_header(name, value)) << name;
  EXPECT_EQ(header_line("Accept", "*/*"), "Accept: */*");
  EXPECT_EQ(header_line("X-Empty", ""), "X-Empty;");  // "X-Empty:" would remove the header
}

TEST(SelectProxy, SchemeVariableThenAllProxyUpperCaseFirst) {
  struct Case {
    std::map<std::string, std::string> environment;
    std::string scheme;
    std::string proxy;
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
      {{{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "http://evil:1"}, {"http_proxy", "http://p:1"}}, "http", "http://p:1", ""},
  };
  for (const auto& c : cases) {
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

TEST(RedirectedHop, MethodBodyAndCredentialsAfterARedirect) {
  Hop from;
  from.url = *parse_request_url("https://api.korven.test/api/v1/x");
  from.method = HttpMethod::Put;
  from.body = "payload";
  from.headers = {{"authorization", "Bearer t"}, {"Content-Type", "application/json"}, {"X-Api-Key", "k"}};

  auto see_other = redirected_hop(from, 303, "https://api.korven.test/y");
  ASSERT_TRUE(see_other);
  EXPECT_EQ(see_other->method, HttpMethod::Get);
  EXPECT_FALSE(see_other->body);
  EXPECT_EQ(see_other->headers, (HeaderList{{"authorization", "Bearer t"}, {"X-Api-Key", "k"}}));

  auto temporary = redirected_hop(from, 307, "https://api.korven.test:443/z");
  ASSERT_TRUE(temporary);
  EXPECT_EQ(temporary->method, HttpMethod::Put);
  EXPECT_EQ(temporary->body, "payload");
  EXPECT_EQ(temporary->headers, from.headers);

  for (const std::string elsewhere : {"https://other.korven.test/z", "https://api.korven.test:8443/z"}) {
    auto moved = redirected_hop(from, 308, elsewhere);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->headers, (HeaderList{{"Content-Type", "application/json"}, {"X-Api-Key", "k"}})) << elsewhere;
  }

  auto file = redirected_hop(from, 302, "file:///etc/passwd");
  ASSERT_FALSE(file);
  EXPECT_TRUE(file.error().starts_with("redirect refused: ")) << file.error();
}

}  // namespace
}  // namespace korven::net
