// Calls run side by side: requests to a service that never answers hold neither the engine's
// commands nor other requests.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "ipc/dispatcher.hpp"
#include "support/net_fixtures.hpp"
#include "support/test_platform.hpp"
#include "support/test_runner.hpp"

namespace korven {
namespace {

using namespace std::chrono_literals;

// Far below the request's own limits (20 s to connect, 60 s of silence): an answer that takes
// this long waited behind a hanging request.
constexpr auto kPatience = 15s;

std::future<ipc::Answer> dispatch(ipc::Dispatcher& dispatcher, std::string_view command, Json args) {
  auto answer = std::make_shared<std::promise<ipc::Answer>>();
  auto future = answer->get_future();
  dispatcher.dispatch(command, ipc::CallArgs::of(std::move(args)),
                      [answer](ipc::Answer result) { answer->set_value(std::move(result)); });
  return future;
}

// A dispatcher on the test platform, beside a loopback server of the test's own.
struct DispatcherBesideServer {
  std::unique_ptr<testing::FixtureServer> server = testing::start_http_server();
  testing::TestPlatform platform;
  testing::TestRunner runner{platform};
  vpn::VpnState state{runner};
  const AppContext context{platform};
  ipc::Dispatcher dispatcher{state, context};
};

TEST(DispatcherLanes, EngineCommandsAndNewRequestsAnswerWhileManyRequestsHang) {
  DispatcherBesideServer stage;
  ASSERT_TRUE(stage.server);
  auto& server = stage.server;
  auto& dispatcher = stage.dispatcher;

  constexpr int kHanging = 24;
  std::vector<std::future<ipc::Answer>> hanging;
  for (int i = 0; i < kHanging; ++i)
    hanging.push_back(dispatch(dispatcher, "fetch_api",
                               {{"method", "GET"}, {"url", server->url("/stall-head?call=" + std::to_string(i))}}));
  // Until every hanging request reached the server (or it is plain that they cannot).
  for (int wait = 0; wait < 100 && testing::log_entries(*server, "request").size() < kHanging; ++wait)
    std::this_thread::sleep_for(100ms);

  auto status = dispatch(dispatcher, "get_vpn_status", Json::object());
  auto disconnect = dispatch(dispatcher, "disconnect_vpn", Json::object());
  auto fetched = dispatch(dispatcher, "fetch_api", {{"method", "GET"}, {"url", server->url("/status/204")}});
  ASSERT_EQ(status.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(status.get(), Json(false));
  ASSERT_EQ(disconnect.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(disconnect.get(), Json(true));
  ASSERT_EQ(fetched.wait_for(kPatience), std::future_status::ready);
  auto response = fetched.get();
  ASSERT_TRUE(response) << response.error();
  EXPECT_EQ((*response)["status"], 204);

  for (auto& call : hanging) EXPECT_EQ(call.wait_for(0s), std::future_status::timeout);
  server.reset();  // the hanging requests now fail, each answered once
  for (auto& call : hanging) {
    auto answer = call.get();
    ASSERT_FALSE(answer);
    EXPECT_TRUE(answer.error().starts_with("Network error: ") ||
                answer.error().starts_with("Failed to read response: "))
        << answer.error();
  }
}

TEST(DispatcherAnswers, ABodyIsBoundedAsItsAnswerToo) {
  DispatcherBesideServer stage;
  ASSERT_TRUE(stage.server);
  auto& server = stage.server;
  auto& dispatcher = stage.dispatcher;
  // 12 MiB is well within the body limit; as control characters it would take 72 MiB to answer.
  const std::string size = std::to_string(12 << 20);
  auto plain = dispatch(dispatcher, "fetch_api", {{"method", "GET"}, {"url", server->url("/large?bytes=" + size)}});
  auto controls =
      dispatch(dispatcher, "fetch_api", {{"method", "GET"}, {"url", server->url("/large?fill=01&bytes=" + size)}});
  auto answer = plain.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["body"].get_ref<const std::string&>().size(), std::size_t{12} << 20);
  auto refused = controls.get();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Failed to read response: the body takes more than 68157440 bytes as an answer");
}

}  // namespace
}  // namespace korven
