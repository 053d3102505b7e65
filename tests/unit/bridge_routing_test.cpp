// The routing every shell's bridge shares: each request gets exactly one reply, from the
// dispatcher, the window action or the link rule and the system's handler. Runs in CTest and,
// built for Windows, under wine.
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "ipc/dispatcher.hpp"
#include "shell/bridge_routing.hpp"
#include "support/test_platform.hpp"
#include "support/test_runner.hpp"

namespace korven {
namespace {

// The system's link handler, recorded instead of run.
class LinkRecordingPlatform final : public testing::TestPlatform {
 public:
  Result<void> open_uri(std::string_view uri) override {
    opened.emplace_back(uri);
    if (open_failure) return failure(*open_failure);
    return {};
  }
  std::vector<std::string> opened;
  std::optional<std::string> open_failure;
};

class BridgeRoutingTest : public ::testing::Test {
 protected:
  // The one reply to `request`; a second reply fails the test.
  std::string route(const std::string& request) {
    std::promise<std::string> reply;
    auto replies = std::make_shared<int>(0);
    shell::route_request(request, dispatcher, platform, window_action, [&reply, replies](std::string text) {
      if (++*replies == 1)
        reply.set_value(std::move(text));
      else
        ADD_FAILURE() << "a second reply: " << text;
    });
    return reply.get_future().get();
  }

  LinkRecordingPlatform platform;
  testing::TestRunner runner{platform};
  vpn::VpnState state{runner};
  AppContext context{platform};
  ipc::Dispatcher dispatcher{state, context};
  std::vector<ipc::WindowOperation> window_operations;
  std::optional<std::string> window_failure;
  shell::WindowAction window_action = [this](ipc::WindowOperation operation) -> Result<void> {
    window_operations.push_back(operation);
    if (window_failure) return failure(*window_failure);
    return {};
  };
};

TEST_F(BridgeRoutingTest, EveryKindOfRequestGetsItsOneReply) {
  const struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {R"({"id":1,"kind":"invoke","cmd":"get_vpn_status","args":{}})", R"({"id":1,"ok":true,"value":false})"},
      {R"({"id":2,"kind":"invoke","cmd":"no_such_command","args":{}})",
       R"({"id":2,"ok":false,"error":"command no_such_command not found"})"},
      {R"({"id":3,"kind":"window","op":"minimize"})", R"({"id":3,"ok":true,"value":null})"},
      {R"({"id":"d","kind":"window","op":"drag"})", R"({"id":"d","ok":true,"value":null})"},
      {R"({"id":4,"kind":"open","url":"https://example.org/pay"})", R"({"id":4,"ok":true,"value":null})"},
      {R"j({"id":5,"kind":"open","url":"javascript:alert(1)"})j",
       R"j({"id":5,"ok":false,"error":"the link javascript:alert(1) is not allowed to be opened"})j"},
      {R"({"id":6,"kind":"window","op":"maximize"})",
       R"({"id":6,"ok":false,"error":"unknown window operation maximize"})"},
      {"{oops", R"({"id":null,"ok":false,"error":)"},
  };
  for (const auto& c : cases) {
    const std::string reply = route(c.request);
    EXPECT_TRUE(reply.starts_with(c.reply)) << c.request << " -> " << reply;
  }
  EXPECT_EQ(window_operations, (std::vector{ipc::WindowOperation::Minimize, ipc::WindowOperation::Drag}));
  EXPECT_EQ(platform.opened, std::vector<std::string>{"https://example.org/pay"});
}

TEST_F(BridgeRoutingTest, FailuresOfTheWindowAndTheLinkHandlerAreReplied) {
  window_failure = "no window";
  EXPECT_EQ(route(R"({"id":7,"kind":"window","op":"hide"})"), R"({"id":7,"ok":false,"error":"no window"})");
  platform.open_failure = "no handler";
  EXPECT_EQ(route(R"({"id":8,"kind":"open","url":"mailto:support@korven.example"})"),
            R"({"id":8,"ok":false,"error":"opening the link failed: no handler"})");
}

}  // namespace
}  // namespace korven

namespace korven {
namespace {

// What reaches the routing at all: the sender's origin and the key, checked by the code both
// shells call (WebKit's view address, WebView2's message source).
TEST(PageMessages, OnlyTheOwnOriginWithThisStartsKeyGetsThrough) {
  const std::string key(64, 'a');
  const std::string envelope = R"({"key":")" + key + R"(","request":"{\"id\":1}"})";
  struct Case {
    const char* sender;
    std::string envelope;
    bool accepted;
  };
  const Case cases[] = {
      {"korven://localhost/index.html", envelope, true},
      {"korven://localhost", envelope, true},
      {"korven://localhost/settings?x#y", envelope, true},
      {"korven://localhostile/index.html", envelope, false},
      {"korven://localhost:1/index.html", envelope, false},
      {"https://korven.example/", envelope, false},
      {"about:blank", envelope, false},
      {"", envelope, false},
      {"korven://localhost/", R"({"key":")" + std::string(64, 'b') + R"(","request":"{\"id\":1}"})", false},
      {"korven://localhost/", R"({"request":"{\"id\":1}"})", false},
      {"korven://localhost/", "not json", false},
  };
  for (const Case& c : cases) {
    const auto request = shell::accept_page_message(c.sender, c.envelope, key);
    EXPECT_EQ(request.has_value(), c.accepted) << c.sender << " " << c.envelope;
    if (request) {
      EXPECT_EQ(*request, R"({"id":1})");
    }
  }
}

}  // namespace
}  // namespace korven
