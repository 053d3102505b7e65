// fetch_api behind the proxy environment variables. Each case runs korven-cli as a child with
// its own environment, so no variable set here reaches another test.
#include <gtest/gtest.h>

#include "json.hpp"
#include "support/net_fixtures.hpp"

namespace korven::net {
namespace {

using testing::EnvironmentChanges;

// Each of these names is cleared in the child before a case adds its own, so a proxy configured on
// the machine can't change a result. REQUEST_METHOD is no proxy setting, but some HTTP clients
// take its presence as a sign of CGI and then ignore HTTP_PROXY.
const std::vector<std::string> kProxyVariables = {"HTTP_PROXY",  "http_proxy", "HTTPS_PROXY",
                                                  "https_proxy", "ALL_PROXY",  "all_proxy",
                                                  "NO_PROXY",    "no_proxy",   "REQUEST_METHOD"};

// korven-cli invoke fetch_api GET url, with only `variables` of the proxy variables set.
testing::ProgramRun fetch_with(const std::string& url, const EnvironmentChanges& variables) {
  EnvironmentChanges changes;
  for (const auto& name : kProxyVariables) changes.emplace_back(name, std::nullopt);
  // The case's values go after the removals, so for a name in both the later entry is the one
  // meant to hold.
  changes.insert(changes.end(), variables.begin(), variables.end());
  const Json args = {{"method", "GET"}, {"url", url}};
  return testing::run_program({testing::korven_cli_path().string(), "invoke", "fetch_api", args.dump()}, changes);
}

// Whether the echoed request passed through the test proxy (it adds a Via header).
bool came_through_proxy(const testing::ProgramRun& run) {
  // A failed run also returns false, the same answer as a direct request. This EXPECT is what
  // still fails a caller that expects false.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  if (run.exit_code != 0) return false;
  const Json answer = Json::parse(run.out);
  EXPECT_EQ(answer["status"], 200);
  // The body is a string that itself holds JSON, hence the second parse.
  const Json echo = Json::parse(answer["body"].get<std::string>());
  for (const auto& header : echo["headers"])
    if (header[0] == "Via" && header[1] == "1.1 korven-test-proxy") return true;
  return false;
}

class FetchApiProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server = testing::start_http_server();
    proxy = testing::start_http_proxy();
    // A fatal failure in SetUp keeps the test body from running, so the tests use both pointers
    // unchecked.
    ASSERT_TRUE(server && proxy);
  }
  std::size_t proxied_requests() const { return proxy->log().size(); }

  std::unique_ptr<testing::FixtureServer> server;
  std::unique_ptr<testing::FixtureServer> proxy;
};

TEST_F(FetchApiProxyTest, ProxyVariablesInEitherLetterCaseRouteThroughTheProxy) {
  const std::string url = server->url("/echo");
  EXPECT_FALSE(came_through_proxy(fetch_with(url, {})));
  // The proxy's log grows over the whole test, so each variable must add exactly one entry: 1, 2,
  // 3, then 4. The direct run above must have added none, or the first count would be 2.
  std::size_t seen = 0;
  for (const std::string variable : {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"}) {
    EXPECT_TRUE(came_through_proxy(fetch_with(url, {{variable, proxy->origin()}}))) << variable;
    const auto log = proxy->log();
    ASSERT_EQ(log.size(), ++seen) << variable;
    // A plain http request reaches a proxy with the full URL in its request line, not just the
    // path.
    EXPECT_EQ(log.back()["request"], "GET " + url) << variable;
  }
  // A proxy for https URLs only leaves http ones alone.
  EXPECT_FALSE(came_through_proxy(fetch_with(url, {{"HTTPS_PROXY", proxy->origin()}})));
  EXPECT_EQ(proxied_requests(), seen);
}

TEST_F(FetchApiProxyTest, NoProxyListsHostsThatGoDirect) {
  const std::string url = server->url("/echo");
  // An exact address, a list, a wildcard and a CIDR range that contains 127.0.0.1.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"NO_PROXY", "127.0.0.1"},
                                                                                    {"no_proxy", "localhost,127.0.0.1"},
                                                                                    {"NO_PROXY", "*"},
                                                                                    {"no_proxy", "127.0.0.0/8"}}) {
    EXPECT_FALSE(came_through_proxy(fetch_with(url, {{"HTTP_PROXY", proxy->origin()}, {name, value}})))
        << name << "=" << value;
  }
  EXPECT_EQ(proxied_requests(), 0u);
  // With an entry that doesn't match, the same HTTP_PROXY is used, so the direct runs above were
  // due to the exclusions.
  EXPECT_TRUE(came_through_proxy(fetch_with(url, {{"HTTP_PROXY", proxy->origin()}, {"NO_PROXY", "example.com"}})));
}

TEST_F(FetchApiProxyTest, HttpsGoesThroughAConnectTunnelAndIsStillVerified) {
  // The certificate names the address in the URL, so a name mismatch is not what makes
  // verification fail.
  auto certificate = testing::make_certificate("IP:127.0.0.1");
  ASSERT_TRUE(certificate);
  auto https_server = testing::start_https_server(certificate->cert, certificate->key);
  ASSERT_TRUE(https_server);
  const auto run = fetch_with(https_server->url("/echo"), {{"https_proxy", proxy->origin()}});
  // The tunnel is opened; the test's own certificate is not trusted by the program.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("Network error: ")) << run.err;
  const auto log = proxy->log();
  ASSERT_EQ(log.size(), 1u);
  // CONNECT carries only host and port; the path would travel inside TLS.
  EXPECT_EQ(log[0]["request"], "CONNECT 127.0.0.1:" + std::to_string(https_server->port()));
}

TEST_F(FetchApiProxyTest, AnUnreachableProxyIsANetworkError) {
  const auto run = fetch_with(server->url("/echo"), {{"HTTP_PROXY", "http://127.0.0.1:1"}});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("Network error: ")) << run.err;
  // The empty log shows there was no fallback to a direct request.
  EXPECT_TRUE(testing::log_entries(*server, "request").empty());
}

}  // namespace
}  // namespace korven::net
