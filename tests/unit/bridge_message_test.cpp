// The bridge's texts: envelopes with the per-start key, requests, replies, allowed links.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ipc/bridge_message.hpp"
#include "shell/bridge_key.hpp"
#include "shell/link_policy.hpp"

namespace korven::ipc {
namespace {

using shell::link_allowed;
using shell::make_bridge_key;

TEST(BridgeEnvelope, OnlyTheRightKeyOpensIt) {
  const std::string key = make_bridge_key();
  ASSERT_EQ(key.size(), 64u);
  EXPECT_NE(key, make_bridge_key());

  const Json good = {{"key", key}, {"request", "{\"id\":1}"}};
  EXPECT_EQ(open_envelope(good.dump(), key), "{\"id\":1}");

  const std::string wrong_key(64, '0');
  const std::string ignored[] = {
      Json{{"request", "{\"id\":1}"}}.dump(),                          // no key
      Json{{"key", wrong_key}, {"request", "{\"id\":1}"}}.dump(),      // another key
      Json{{"key", key.substr(1)}, {"request", "{\"id\":1}"}}.dump(),  // a prefix of it
      Json{{"key", key}, {"request", Json{{"id", 1}}}}.dump(),         // request not a text
      Json{{"key", 7}, {"request", "{}"}}.dump(),
      "[1,2]",
      "not json",
      "",
  };
  for (const std::string& envelope : ignored) EXPECT_FALSE(open_envelope(envelope, key)) << envelope;
  EXPECT_FALSE(open_envelope(Json{{"key", ""}, {"request", "{}"}}.dump(), ""));  // no key set: nothing opens
}

TEST(BridgeRequest, ParsesTheThreeKinds) {
  auto invoke = parse_request(R"({"id":3,"kind":"invoke","cmd":"get_vpn_status","args":{"a":1,"a":2}})");
  ASSERT_TRUE(invoke);
  EXPECT_EQ(invoke->id, 3);
  EXPECT_EQ(invoke->kind, RequestKind::Invoke);
  EXPECT_EQ(invoke->command, "get_vpn_status");
  EXPECT_EQ(invoke->args.value, (Json{{"a", 2}}));
  EXPECT_TRUE(invoke->args.repeats("a"));

  auto window = parse_request(R"({"id":"w","kind":"window","op":"drag"})");
  ASSERT_TRUE(window);
  EXPECT_EQ(window->kind, RequestKind::Window);
  EXPECT_EQ(window->operation, WindowOperation::Drag);

  auto open = parse_request(R"({"id":4,"kind":"open","url":"https://example.org/pay"})");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->kind, RequestKind::Open);
  EXPECT_EQ(open->url, "https://example.org/pay");
}

TEST(BridgeRequest, MalformedRequestsAreAnsweredWithTheirId) {
  struct Case {
    const char* text;
    Json id;
    const char* error_start;
  };
  const Case cases[] = {
      {"{oops", nullptr, "malformed request"},
      {"[1]", nullptr, "malformed request: not an object"},
      {R"({"id":5})", 5, "malformed request: no text member kind"},
      {R"({"id":6,"kind":"invoke"})", 6, "malformed request: no text member cmd"},
      {R"({"id":7,"kind":"window","op":1})", 7, "malformed request: no text member op"},
      {R"({"id":8,"kind":"open"})", 8, "malformed request: no text member url"},
      {R"({"id":9,"kind":"listen"})", 9, "unknown request kind listen"},
      {R"({"id":10,"kind":"window","op":"maximize"})", 10, "unknown window operation maximize"},
  };
  for (const Case& c : cases) {
    auto parsed = parse_request(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().id, c.id) << c.text;
    EXPECT_TRUE(parsed.error().text.starts_with(c.error_start)) << parsed.error().text;
  }
}

TEST(BridgeReply, CarriesTheValueOrTheFailureText) {
  EXPECT_EQ(reply_text(1, Answer(Json(false))), R"({"id":1,"ok":true,"value":false})");
  EXPECT_EQ(reply_text(nullptr, Answer(Json(nullptr))), R"({"id":null,"ok":true,"value":null})");
  EXPECT_EQ(reply_text("a", Answer(failure("command x not found"))),
            R"({"id":"a","ok":false,"error":"command x not found"})");
  // Invalid UTF-8 in a failure text does not break the reply.
  EXPECT_EQ(Json::parse(reply_text(2, Answer(failure("bad \xff byte"))))["ok"], false);
}

TEST(BridgeReply, TextSizeIsWhatTheReplyTakes) {
  const std::string texts[] = {
      "", "plain", "quote \" and \\ backslash", "\b\f\n\r\t", std::string("\x01\x1f\0", 3), "\x7f", "Пётр 😀"};
  for (const std::string& text : texts)
    EXPECT_EQ(json_text_size(text), Json(text).dump(-1, ' ', false, Json::error_handler_t::replace).size()) << text;
}

TEST(BridgeLinks, FollowTheSchemePattern) {
  const std::set<std::string> allowed = {
      "https://example.org/pay",       "http://a.b",
      "mailto:support@korven.example", "tel:12345",
      "https://пример.рф/путь",        "https://t.me/korven_support_bot",
  };
  for (const std::string& url : allowed) EXPECT_TRUE(link_allowed(url)) << url;
  const std::string refused[] = {
      "tg://proxy?server=1",
      "file:///etc/passwd",
      "javascript:alert(1)",
      "https://",
      "https://a",
      "HTTPS://example.org",
      "tel:+12345",
      "mailto:",
      " https://example.org",
      "ftp://example.org/x",
      "data:text/html,x",
      "https://\xff\xfe",
      std::string("https://a\0b", 11),
      "",
  };
  for (const std::string& url : refused) EXPECT_FALSE(link_allowed(url)) << url;
}

}  // namespace
}  // namespace korven::ipc
