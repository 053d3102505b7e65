// fetch_api against real HTTP and HTTPS servers on 127.0.0.1.
#include "net/fetch_api.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include "build_settings.hpp"
#include "platform/glib_handle.hpp"
#include "support/net_fixtures.hpp"

namespace korven::net {
namespace {

using testing::FixtureServer;

// Headers and body left out stay nullopt, so a test can tell "no body given" from an empty one.
FetchRequest request(std::string method, std::string url, std::optional<HeaderList> headers = std::nullopt,
                     std::optional<std::string> body = std::nullopt) {
  return {std::move(method), std::move(url), std::move(headers), std::move(body)};
}

std::string escape(const std::string& text) {
  // With FALSE, non-ASCII bytes are percent-encoded too, and a null second argument leaves only
  // unreserved characters as they are, so "{" becomes "%7B". GLib allocates the result: GCharPtr
  // holds it while the return statement copies it into a std::string.
  const platform::GCharPtr escaped(g_uri_escape_string(text.c_str(), nullptr, FALSE));
  return escaped.get();
}

// The request as the echo route saw it.
Json echoed(const Result<FetchResponse>& response) {
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value. The text after << is evaluated only when the check fails, so error() isn't touched on
  // a successful response.
  EXPECT_TRUE(response.has_value()) << response.error();
  // Leaving here keeps the lines below from dereferencing a response that holds no value.
  if (!response) return Json::object();
  EXPECT_EQ(response->status, 200);
  return Json::parse(response->body);
}

// Every value the request carried for `name` (any letter case).
std::vector<std::string> header_values(const Json& echo, std::string_view name) {
  std::vector<std::string> values;
  // Each entry is a [name, value] pair. Repeated headers give repeated values, and an absent one
  // gives an empty vector, which differs from a vector holding one empty string.
  for (const auto& header : echo["headers"]) {
    const auto key = header[0].get<std::string>();
    // The sizes must be compared first: std::equal is given no end for `name` and would read past
    // it if the key were longer.
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(),
                                                [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      values.push_back(header[1].get<std::string>());
  }
  return values;
}

// Order, letter case and duplicates are kept as the echo lists them, so comparing the result with
// a literal list also catches extra or reordered headers.
std::vector<std::string> header_names(const Json& echo) {
  std::vector<std::string> names;
  for (const auto& header : echo["headers"]) names.push_back(header[0].get<std::string>());
  return names;
}

// GoogleTest builds a new fixture object for each test, so each one gets its own server with its
// own log. That is why tests can compare log sizes with absolute numbers.
class FetchApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = testing::start_http_server();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use `server`
    // without checking it for null.
    ASSERT_TRUE(server);
  }

  // After calls that must fail before connecting: one more request, after which the server
  // has logged every connection made before it (it logs them in arrival order), must be the
  // only one the server ever saw.
  void expect_nothing_sent_before_sentinel() {
    echoed(fetch_api(request("GET", server->url("/echo?sentinel"))));
    const auto connects = testing::log_entries(*server, "connect");
    const auto requests = testing::log_entries(*server, "request");
    // Counting connections as well as requests catches a call that connected and then gave up
    // without sending anything.
    EXPECT_EQ(connects.size(), 1u);
    // Fatal, because the next line indexes the first entry.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/echo?sentinel");
  }

  std::unique_ptr<FixtureServer> server;
};

TEST_F(FetchApiTest, MethodsInAnyLetterCaseAreSentUpperCase) {
  // The last case needs Unicode upper-casing: the two bytes C5 BF have no ASCII counterpart, so a
  // byte-wise ASCII conversion would leave the method unrecognised.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"post", "POST"}, {"Post", "POST"},     {"POST", "POST"},        {"get", "GET"},
      {"Put", "PUT"},   {"dElEtE", "DELETE"}, {"po\xC5\xBFt", "POST"},  // U+017F LATIN SMALL LETTER LONG S upper-cases
                                                                        // to S
  };
  for (const auto& [sent, expected] : cases)
    EXPECT_EQ(echoed(fetch_api(request(sent, server->url("/echo"))))["method"], expected) << sent;
}

TEST_F(FetchApiTest, UnsupportedMethodsFailWithTheMethodAsSentAndOpenNoConnection) {
  // " GET" shows that the method isn't trimmed, and "patch" that the error repeats the caller's
  // letter case instead of the upper-cased form.
  for (const std::string method : {"PATCH", "patch", "HEAD", "OPTIONS", "", " GET", "GET\r\nX: 1", "ПОСТ"}) {
    auto response = fetch_api(request(method, server->url("/echo")));
    ASSERT_FALSE(response) << method;
    EXPECT_EQ(response.error(), "Unsupported HTTP method: " + method);
  }
  // One sentinel after the loop covers all eight methods, since the server and its log are shared
  // by the whole test.
  expect_nothing_sent_before_sentinel();
}

TEST_F(FetchApiTest, ErrorStatusesAreResultsWithTheirBodies) {
  // The empty bodies show that a status with nothing after it, whether 404 or 200, is still a
  // result and not a read error.
  const std::vector<std::pair<long, std::string>> cases = {
      {401, "{\"detail\":\"Неверный токен\"}"}, {500, "internal failure"}, {404, ""}, {200, ""}};
  for (const auto& [status, body] : cases) {
    // The body travels inside the query, so its quotes, braces, spaces and Cyrillic letters have
    // to be escaped to arrive as one parameter.
    auto response =
        fetch_api(request("GET", server->url("/status/" + std::to_string(status) + "?body=" + escape(body))));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->status, status);
    EXPECT_EQ(response->body, body);
  }
}

TEST_F(FetchApiTest, WithoutHeadersAndBodyOnlyTheClientsOwnHeadersAreSent) {
  const Json echo = echoed(fetch_api(request("GET", server->url("/echo"))));
  // Comparing the whole list fixes the order too, and fails if the client starts sending any
  // further header.
  EXPECT_EQ(header_names(echo), (std::vector<std::string>{"Host", "User-Agent", "Accept"}));
  EXPECT_EQ(header_values(echo, "User-Agent"), std::vector<std::string>{std::string(build_settings::user_agent)});
  EXPECT_EQ(header_values(echo, "Accept"), std::vector<std::string>{"*/*"});
  EXPECT_EQ(echo["body"], "");

  // DELETE carries no body either; POST and PUT announce an empty one.
  EXPECT_TRUE(header_values(echoed(fetch_api(request("DELETE", server->url("/echo")))), "Content-Length").empty());
  for (const std::string method : {"POST", "PUT"}) {
    const Json sent = echoed(fetch_api(request(method, server->url("/echo"))));
    // A one-element vector holding "0" means that the header was sent once; a missing header would
    // give an empty vector.
    EXPECT_EQ(header_values(sent, "Content-Length"), std::vector<std::string>{"0"}) << method;
    EXPECT_TRUE(header_values(sent, "Content-Type").empty()) << method;
  }
}

TEST_F(FetchApiTest, PageHeadersReplaceDefaultsOfTheSameNameAndAreAddedOtherwise) {
  // The first name is in lower case on purpose: it has to replace the client's own "User-Agent"
  // although the spelling differs. The lookups below expect exactly one value, so sending both the
  // default and the page's header would fail.
  const HeaderList headers = {{"user-agent", "Page/2"},
                              {"Accept", "application/json"},
                              {"Authorization", "Bearer token"},
                              {"X-Empty", ""},
                              {"X-Unicode", "значение"}};
  const Json echo = echoed(fetch_api(request("GET", server->url("/echo"), headers)));
  EXPECT_EQ(header_values(echo, "User-Agent"), std::vector<std::string>{"Page/2"});
  EXPECT_EQ(header_values(echo, "Accept"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(header_values(echo, "Authorization"), std::vector<std::string>{"Bearer token"});
  // A single empty value, not an empty vector: a header with no text must still be sent rather
  // than dropped.
  EXPECT_EQ(header_values(echo, "X-Empty"), std::vector<std::string>{""});
  // Only the presence of the header is checked here, not how its non-ASCII value was read back.
  EXPECT_EQ(header_values(echo, "X-Unicode").size(), 1u);
}

TEST_F(FetchApiTest, ABodyIsSentAsUtf8WhateverTheMethod) {
  const std::string body = "{\"email\":\"пользователь@example.com\",\"emoji\":\"\xF0\x9F\x94\x92\"}";
  for (const std::string method : {"GET", "POST", "PUT", "DELETE"}) {
    const Json echo = echoed(fetch_api(request(method, server->url("/echo"), std::nullopt, body)));
    EXPECT_EQ(echo["method"], method);
    EXPECT_EQ(echo["body"], body) << method;
    // The length counts UTF-8 bytes, not characters. This body has 48 characters, but its twelve
    // Cyrillic letters take two bytes each and the emoji four, which makes 63.
    EXPECT_EQ(header_values(echo, "Content-Length"), std::vector<std::string>{std::to_string(body.size())});
    // The client adds no Content-Type (nor Expect) of its own; the page's one is sent as given.
    EXPECT_TRUE(header_values(echo, "Content-Type").empty()) << method;
    EXPECT_TRUE(header_values(echo, "Expect").empty()) << method;
  }
  const Json typed = echoed(fetch_api(
      request("POST", server->url("/echo"), HeaderList{{"Content-Type", "application/json"}}, std::string(body))));
  EXPECT_EQ(header_values(typed, "Content-Type"), std::vector<std::string>{"application/json"});
}

TEST_F(FetchApiTest, BodiesAreDecodedWithTheNamedCharsetOrUtf8) {
  // The server is told the raw bytes in hex, so the same bytes can be served under different
  // types. The six bytes cff0e8e2e5f2 become six letters only if the charset parameter is
  // honoured, with its name and value in any letter case and the value quoted or not.
  struct Case {
    std::string hex;
    std::string type;  // "" sends no Content-Type at all
    // The expected body after conversion to UTF-8. Bytes that aren't valid UTF-8 each turn into
    // U+FFFD: "ok" followed by ff, 80 and an unfinished c3 gives "ok" and three replacement
    // characters. An unknown charset name falls back to UTF-8 instead of failing.
    std::string text;
  };
  const std::vector<Case> cases = {
      {"cff0e8e2e5f2", "text/plain; charset=windows-1251", "Привет"},
      {"cff0e8e2e5f2", "application/json; Charset=\"WINDOWS-1251\"", "Привет"},
      {"d0bfd180d0b8d0b2d0b5d182", "application/json", "привет"},
      {"d0bfd180d0b8d0b2d0b5d182", "", "привет"},
      {"efbbbf7b7d", "application/json", "{}"},  // a byte-order mark is dropped
      {"6f6bff80c3", "text/plain", "ok\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"f2c1da", "text/plain; charset=koi8-r", "Раз"},
      {"6f6b", "text/plain; charset=no-such-charset", "ok"},
  };
  for (const auto& c : cases) {
    std::string url = server->url("/bytes?hex=" + c.hex);
    // Types contain spaces, semicolons and quotes, which must be escaped to remain one query
    // parameter.
    if (!c.type.empty()) url += "&type=" + escape(c.type);
    auto response = fetch_api(request("GET", url));
    ASSERT_TRUE(response) << response.error();
    EXPECT_EQ(response->body, c.text) << c.hex << " as " << c.type;
  }
}

TEST_F(FetchApiTest, RedirectsAreFollowedUpToTen) {
  // The number in the path counts the redirects still to come, so /redirect/10 needs ten hops to
  // reach /redirect/0, the last one allowed.
  const Json tenth = echoed(fetch_api(request("GET", server->url("/redirect/10"))));
  EXPECT_EQ(tenth["path"], "/redirect/0?code=302");

  auto eleventh = fetch_api(request("GET", server->url("/redirect/11")));
  ASSERT_FALSE(eleventh);
  EXPECT_TRUE(eleventh.error().starts_with("Network error: ")) << eleventh.error();
  // Both calls add up in one log. The first requests the paths 10 down to 0, which is 11 requests;
  // the second requests 11 down to 1 and stops there, another 11.
  EXPECT_EQ(testing::log_entries(*server, "request").size(), 11u + 11u);  // the eleventh redirect is not followed
}

TEST_F(FetchApiTest, RedirectsChangeMethodAndBodyAsBrowsersDo) {
  struct Case {
    std::string method;
    int code;
    std::string method_after;
    std::string body_after;
  };
  // 301 and 302 turn a POST into a GET, and 303 does so even for PUT, each time without the body.
  // 307 and 308 repeat the same method and body.
  const std::vector<Case> cases = {
      {"POST", 302, "GET", ""},         {"POST", 301, "GET", ""},       {"PUT", 303, "GET", ""},
      {"POST", 307, "POST", "payload"}, {"PUT", 308, "PUT", "payload"},
  };
  for (const auto& c : cases) {
    const Json echo = echoed(fetch_api(request(c.method, server->url("/redirect/1?code=" + std::to_string(c.code)),
                                               HeaderList{{"Content-Type", "text/plain"}}, "payload")));
    EXPECT_EQ(echo["method"], c.method_after) << c.code;
    EXPECT_EQ(echo["body"], c.body_after) << c.code;
    // Content-Type describes the body, so it has to disappear together with it and survive when
    // the body is sent again.
    EXPECT_EQ(header_values(echo, "Content-Type").size(), c.body_after.empty() ? 0u : 1u) << c.code;
  }
}

TEST_F(FetchApiTest, CredentialsStayWithTheHostThatWasAskedFor) {
  const HeaderList headers = {{"Authorization", "Bearer secret"}, {"X-Api-Key", "key"}};
  const std::string same_host = server->url("/echo");
  // The same server and port under another name. Only the host text differs, so the headers must
  // be withheld by comparing names, not the addresses they resolve to.
  const std::string other_host = "http://localhost:" + std::to_string(server->port()) + "/echo";

  const Json kept = echoed(fetch_api(request("GET", server->url("/redirect-to?location=" + same_host), headers)));
  EXPECT_EQ(header_values(kept, "Authorization"), std::vector<std::string>{"Bearer secret"});

  const Json moved = echoed(fetch_api(request("GET", server->url("/redirect-to?location=" + other_host), headers)));
  EXPECT_TRUE(header_values(moved, "Authorization").empty());
  // Withholding only Authorization wouldn't be enough: a page can carry a key in a header of any
  // name.
  EXPECT_TRUE(header_values(moved, "X-Api-Key").empty());
}

TEST_F(FetchApiTest, UrlsGoOutInTheirWhatwgForm) {
  const Json echo = echoed(fetch_api(request("GET", " " + server->url("/echo?q=a b&name=Пётр") + "\t ")));
  // The outer space and tab are trimmed, the inner space becomes %20, and each Cyrillic letter is
  // written as its two UTF-8 bytes, П as %D0%9F. The "&" and "=" that structure the query stay as
  // they are.
  EXPECT_EQ(echo["path"], "/echo?q=a%20b&name=%D0%9F%D1%91%D1%82%D1%80");
}

TEST_F(FetchApiTest, RedirectsToOtherSchemesAreRefused) {
  // The first hop is ordinary http in each case, so it is the Location target that has to be
  // checked, not just the URL the caller passed.
  for (const std::string target : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1:70/"}) {
    auto response = fetch_api(request("GET", server->url("/redirect-to?location=" + target)));
    ASSERT_FALSE(response) << target;
    EXPECT_TRUE(response.error().starts_with("Network error: ")) << response.error();
  }
  // 300 and 304 are not followed, and a redirect without Location is the answer itself.
  auto multiple = fetch_api(request("GET", server->url("/status/300?body=choose")));
  ASSERT_TRUE(multiple);
  EXPECT_EQ(multiple->status, 300);
}

TEST_F(FetchApiTest, BadUrlsAndHeadersFailBeforeAnythingIsSent) {
  const std::string echo = server->url("/echo");
  // The first six cases have a URL that is relative, incomplete or not http(s); the other seven
  // have a header name or value that can't be sent. The NUL case passes its length, 8, because a
  // plain literal would end at the NUL.
  const std::vector<std::pair<std::string, HeaderList>> cases = {
      {"/api/v1/client/auth", {}},
      {"127.0.0.1:" + std::to_string(server->port()) + "/echo", {}},
      {"file:///etc/passwd", {}},
      {"ftp://127.0.0.1:" + std::to_string(server->port()) + "/", {}},
      {"http://", {}},
      {"", {}},
      {echo, {{"X-Test", "one\r\nX-Injected: two"}}},
      {echo, {{"X-Test", "line\nbreak"}}},
      {echo, {{"X-Test", std::string("nul\0byte", 8)}}},
      {echo, {{"X-Test\r\nX-Injected", "1"}}},
      {echo, {{"Bad Name", "1"}}},
      {echo, {{"Bad:Name", "1"}}},
      {echo, {{"", "1"}}},
  };
  for (const auto& [url, headers] : cases) {
    // POST with a body, so that a call that got through would leave a visible request in the log.
    auto response = fetch_api(request("POST", url, headers, "body"));
    ASSERT_FALSE(response) << url;
    EXPECT_TRUE(response.error().starts_with("Network error: ")) << url << ": " << response.error();
  }
  expect_nothing_sent_before_sentinel();
}

TEST_F(FetchApiTest, ManyCallsInFlightAnswerIndependently) {
  // The future returned by std::async waits for its call when destroyed, so even if a check fails
  // early, the calls end before the fixture's server goes away.
  std::vector<std::future<Result<FetchResponse>>> calls;
  for (int i = 0; i < 24; ++i)
    calls.push_back(std::async(std::launch::async, [this, i] {
      // `i` is captured by value because the loop goes on while the calls run. Its number appears
      // in both the URL and the body, so an answer delivered to the wrong call shows up as a
      // mismatch.
      return fetch_api(
          request("POST", server->url("/echo?call=" + std::to_string(i)), std::nullopt, "body " + std::to_string(i)));
    }));
  // Results are collected by index, whatever order the calls finish in.
  for (int i = 0; i < 24; ++i) {
    const Json echo = echoed(calls[static_cast<std::size_t>(i)].get());
    EXPECT_EQ(echo["path"], "/echo?call=" + std::to_string(i));
    EXPECT_EQ(echo["body"], "body " + std::to_string(i));
  }
}

TEST_F(FetchApiTest, SilentServersAndBrokenBodiesFail) {
  // Small limits keep the test short; they are passed through fetch, which takes options, instead
  // of fetch_api.
  FetchOptions options;
  options.limits.stall_timeout = std::chrono::seconds(1);
  options.limits.max_body_bytes = 1000;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/stall-head", "Network error: "},  // nothing arrives at all
      {"/stall-body", "Network error: "},  // running out of time is a network error even mid-body
      {"/truncated", "Failed to read response: "},
      {"/large?bytes=1001", "Failed to read response: "},
  };
  for (const auto& [path, prefix] : cases) {
    auto response = fetch(request("GET", server->url(path)), options);
    ASSERT_FALSE(response) << path;
    EXPECT_TRUE(response.error().starts_with(prefix)) << path << ": " << response.error();
  }
  // The limit is inclusive: 1001 bytes failed above, while exactly 1000 are accepted whole.
  auto at_limit = fetch(request("GET", server->url("/large?bytes=1000")), options);
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->body.size(), 1000u);
}

TEST_F(FetchApiTest, ABodyThatNeverStopsTricklingRunsOutOfTime) {
  // Never silent for the stall limit, yet the whole exchange has a deadline of its own.
  FetchOptions options;
  options.limits.stall_timeout = std::chrono::seconds(2);
  // Forty bytes at 0.25 s apiece would take about 10 s. The gaps stay far below the 2 s stall
  // limit, so it is the total limit that must end the call.
  options.limits.total_timeout = std::chrono::seconds(2);
  auto response = fetch(request("GET", server->url("/trickle?bytes=40&every=0.25")), options);
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().starts_with("Network error: ")) << response.error();

  // The deadline covers every hop of a redirect chain together.
  auto redirected = fetch(request("GET", server->url("/redirect-to?location=/trickle%3Fbytes%3D40")), options);
  ASSERT_FALSE(redirected);
  EXPECT_TRUE(redirected.error().starts_with("Network error: ")) << redirected.error();
}

TEST(FetchApiConnection, ARefusedConnectionIsANetworkError) {
  // A port that was free a moment ago and has no listener now.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zero-initialising leaves the port at 0, which asks the kernel to pick a free one at bind.
  // getsockname then reads back which port that was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  // The port is stored in network byte order and must be converted before it is printed into the
  // URL.
  auto response = fetch_api(request("GET", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/"));
  ASSERT_FALSE(response);
  EXPECT_TRUE(response.error().starts_with("Network error: ")) << response.error();
}

class FetchApiTlsTest : public ::testing::Test {
 protected:
  // Returns null and fills `error` on failure; on success `error` is left alone. Trust in the
  // certificate is part of this call's options only.
  std::unique_ptr<FetchResponse> fetch_trusting(const testing::TestCertificate& certificate, const std::string& url,
                                                std::string* error) {
    FetchOptions options;
    options.trusted_certificates = certificate.cert;
    auto response = fetch(request("GET", url), options);
    if (!response) {
      *error = response.error();
      return nullptr;
    }
    return std::make_unique<FetchResponse>(std::move(*response));
  }
};

TEST_F(FetchApiTlsTest, ATrustedCertificateForTheHostIsAccepted) {
  // A client that connects to an IP address matches it against the IP entries of the certificate,
  // so the IP name is needed here. Being self-signed, the certificate also serves as its own trust
  // anchor.
  auto certificate = testing::make_certificate("IP:127.0.0.1,DNS:localhost");
  ASSERT_TRUE(certificate);
  auto server = testing::start_https_server(certificate->cert, certificate->key);
  ASSERT_TRUE(server);
  std::string error;
  auto response = fetch_trusting(*certificate, server->url("/echo"), &error);
  ASSERT_TRUE(response) << error;
  EXPECT_EQ(Json::parse(response->body)["method"], "GET");
}

TEST_F(FetchApiTlsTest, SelfSignedAndWrongHostCertificatesAreRefused) {
  // Each certificate has just one thing wrong with it. This one names the right host but isn't
  // trusted by the call, while the other is trusted by the call but names another host.
  auto self_signed = testing::make_certificate("IP:127.0.0.1");
  auto wrong_host = testing::make_certificate("DNS:service.korven.test");
  ASSERT_TRUE(self_signed && wrong_host);
  auto untrusted_server = testing::start_https_server(self_signed->cert, self_signed->key);
  auto misnamed_server = testing::start_https_server(wrong_host->cert, wrong_host->key);
  ASSERT_TRUE(untrusted_server && misnamed_server);

  auto untrusted = fetch_api(request("GET", untrusted_server->url("/echo")));
  ASSERT_FALSE(untrusted);
  EXPECT_TRUE(untrusted.error().starts_with("Network error: ")) << untrusted.error();

  std::string error;
  EXPECT_FALSE(fetch_trusting(*wrong_host, misnamed_server->url("/echo"), &error));
  EXPECT_TRUE(error.starts_with("Network error: ")) << error;
  // The refusal must come during the handshake: a request in either log would mean that data was
  // sent to an unverified server.
  EXPECT_TRUE(testing::log_entries(*untrusted_server, "request").empty());
  EXPECT_TRUE(testing::log_entries(*misnamed_server, "request").empty());
}

}  // namespace
}  // namespace korven::net
