#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "ipc/dispatcher.hpp"
#include "support/test_platform.hpp"
#include "support/test_runner.hpp"

namespace korven {
namespace {

struct Call {
  std::string command;
  std::string args;  // JSON text as the page sends it
};

class DispatcherTest : public ::testing::Test {
 protected:
  ipc::Answer call(const std::string& command, const std::string& args_text) {
    auto args = ipc::parse_call_args(args_text);
    EXPECT_TRUE(args.has_value()) << args_text;
    std::promise<ipc::Answer> answer;
    int replies = 0;
    dispatcher.dispatch(command, std::move(*args), [&](ipc::Answer result) {
      ++replies;
      answer.set_value(std::move(result));
    });
    auto result = answer.get_future().get();
    EXPECT_EQ(replies, 1);
    return result;
  }

  testing::TestPlatform platform;
  testing::TestRunner runner{platform};
  vpn::VpnState state{runner};
  AppContext context{platform};
  ipc::Dispatcher dispatcher{state, context};
};

TEST_F(DispatcherTest, RejectsCallsWithTheExactTexts) {
  const struct {
    Call call;
    std::string error;
  } cases[] = {
      {{"Get_vpn_status", "{}"}, "command Get_vpn_status not found"},
      {{"GET_VPN_STATUS", "{}"}, "command GET_VPN_STATUS not found"},
      {{"", "{}"}, "command  not found"},
      {{"connect_vpn", "{}"},
       "invalid args `config` for command `connect_vpn`: command connect_vpn missing required key config"},
      {{"connect_vpn", "[]"},
       "invalid args `config` for command `connect_vpn`: command connect_vpn missing required key config"},
      {{"connect_vpn", R"({"config":null})"},
       "invalid args `config` for command `connect_vpn`: invalid type: null, expected struct VpnConfig"},
      {{"connect_vpn", R"({"config":["vless://x","h",443,"u","k","s","n"],"blockOutsideTunnel":"yes"})"},
       "invalid args `blockOutsideTunnel` for command `connect_vpn`: invalid type: string \"yes\", expected a boolean"},
      {{"connect_vpn", R"({"config":["vless://x","h",443,"u","k","s","n"],"blockOutsideTunnel":0})"},
       "invalid args `blockOutsideTunnel` for command `connect_vpn`: invalid type: integer `0`, expected a boolean"},
      {{"connect_vpn_with_config", R"({"singboxConfig":{"a":1}})"},
       "invalid args `singboxConfig` for command `connect_vpn_with_config`: invalid type: map, expected a string"},
      {{"connect_vpn_with_config", R"({"singbox_config":"{}"})"},
       "invalid args `singboxConfig` for command `connect_vpn_with_config`: command connect_vpn_with_config "
       "missing required key singboxConfig"},
      {{"connect_vpn_with_config", R"({"singboxConfig":"{}","blockOutsideTunnel":"no"})"},
       "invalid args `blockOutsideTunnel` for command `connect_vpn_with_config`: invalid type: string \"no\", "
       "expected a boolean"},
      {{"fetch_api", "{}"},
       "invalid args `method` for command `fetch_api`: command fetch_api missing required key method"},
      {{"fetch_api", R"({"method":"GET"})"},
       "invalid args `url` for command `fetch_api`: command fetch_api missing required key url"},
      {{"fetch_api", R"({"url":"http://x/"})"},
       "invalid args `method` for command `fetch_api`: command fetch_api missing required key method"},
      {{"fetch_api", R"({"method":5,"url":"http://x/"})"},
       "invalid args `method` for command `fetch_api`: invalid type: integer `5`, expected a string"},
      {{"fetch_api", R"({"method":"GET","url":"http://x/","headers":{"A":"b","X-Count":5}})"},
       "invalid args `headers` for command `fetch_api`: invalid type: integer `5`, expected a string"},
      {{"fetch_api", R"({"method":"GET","url":"http://x/","headers":["A"]})"},
       "invalid args `headers` for command `fetch_api`: invalid type: sequence, expected a map"},
      {{"fetch_api", R"({"method":"GET","url":"http://x/","body":true})"},
       "invalid args `body` for command `fetch_api`: invalid type: boolean `true`, expected a string"},
      {{"open_url_native", "{}"},
       "invalid args `url` for command `open_url_native`: command open_url_native missing required key url"},
      {{"open_url_native", R"({"url":1.5})"},
       "invalid args `url` for command `open_url_native`: invalid type: floating point `1.5`, expected a string"},
  };
  for (const auto& c : cases) {
    const auto answer = call(c.call.command, c.call.args);
    ASSERT_FALSE(answer.has_value()) << c.call.command << " " << c.call.args;
    EXPECT_EQ(answer.error(), c.error) << c.call.command << " " << c.call.args;
  }
}

TEST_F(DispatcherTest, StatusIgnoresArgumentsAndReportsTheFlag) {
  EXPECT_EQ(call("get_vpn_status", R"({"anything":1})"), Json(false));
  EXPECT_EQ(call("get_vpn_status", "[1,2]"), Json(false));
  {
    std::lock_guard lock(state.flag_lock);
    state.is_running = true;
  }
  EXPECT_EQ(call("get_vpn_status", "{}"), Json(true));
}

TEST_F(DispatcherTest, DisconnectAnswersTrueWithNothingRunning) {
  EXPECT_EQ(call("disconnect_vpn", R"({"ignored":"yes"})"), Json(true));
}

TEST_F(DispatcherTest, OpenUrlRunsOnTheCallingThread) {
  // No handler can open this scheme here; what matters is that the answer came synchronously.
  auto args = ipc::parse_call_args(R"({"url":"korven-test-no-handler://x"})");
  std::thread::id replied_on;
  dispatcher.dispatch("open_url_native", std::move(*args),
                      [&](ipc::Answer) { replied_on = std::this_thread::get_id(); });
  EXPECT_EQ(replied_on, std::this_thread::get_id());
}

TEST_F(DispatcherTest, WorkerCommandsRunConcurrentlyAndEachIsAnsweredOnce) {
  // One worker is held inside a status call (its flag lock is taken here); others still answer.
  std::unique_lock held(state.flag_lock);
  std::promise<ipc::Answer> blocked;
  dispatcher.dispatch("get_vpn_status", ipc::CallArgs::of(Json::object()),
                      [&](ipc::Answer a) { blocked.set_value(std::move(a)); });
  constexpr int kCalls = 20;
  std::vector<std::promise<ipc::Answer>> answers(kCalls);
  for (int i = 0; i < kCalls; ++i)
    dispatcher.dispatch("Nope" + std::to_string(i), ipc::CallArgs::of(Json::object()),
                        [&answers, i](ipc::Answer a) { answers[i].set_value(std::move(a)); });
  for (int i = 0; i < kCalls; ++i) {
    auto a = answers[i].get_future().get();
    EXPECT_EQ(a.error(), "command Nope" + std::to_string(i) + " not found");
  }
  held.unlock();
  EXPECT_EQ(blocked.get_future().get(), Json(false));
}

}  // namespace
}  // namespace korven
