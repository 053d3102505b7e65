// Reading the page's JSON messages: hostile shapes end in a clear failure, and members given
// twice are found wherever they are.
#include <gtest/gtest.h>

#include <string>

#include "ipc/bridge_message.hpp"
#include "ipc/call_args.hpp"

namespace korven::ipc {
namespace {

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(CallArgsParsing, RefusesMessagesBeyondTheSizeAndNestingLimits) {
  const std::string too_deep = "nesting deeper than 128 levels";
  struct Case {
    std::string name;
    std::string text;
    std::string error;  // empty: parses
  };
  const Case cases[] = {
      {"unclosed arrays", repeated("[", 20'000), too_deep},
      {"closed arrays", repeated("[", 60'000) + repeated("]", 60'000), too_deep},
      {"objects", repeated("{\"a\":", 60'000) + "1" + repeated("}", 60'000), too_deep},
      {"at the limit", repeated("[", 128) + repeated("]", 128), ""},
      {"one past it", repeated("[", 129) + repeated("]", 129), too_deep},
      {"too large", "{}" + std::string(std::size_t{16} << 20, ' '), "the message is larger than 16777216 bytes"},
      {"large string at the limit", "\"" + std::string((std::size_t{16} << 20) - 2, 'x') + "\"", ""},
  };
  for (const Case& c : cases) {
    auto parsed = parse_call_args(c.text);
    if (c.error.empty()) {
      EXPECT_TRUE(parsed) << c.name << ": " << parsed.error();
    } else {
      ASSERT_FALSE(parsed) << c.name;
      EXPECT_EQ(parsed.error(), c.error) << c.name;
    }
  }
}

TEST(CallArgsParsing, APageRequestBeyondTheLimitsIsAnsweredWithTheReason) {
  auto parsed = parse_request(R"({"id":1,"kind":"invoke","cmd":"connect_vpn","args":{"config":)" +
                              repeated("[", 60'000) + repeated("]", 60'000) + "}}");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().text, "malformed request: nesting deeper than 128 levels");
}

TEST(CallArgsParsing, FindsRepeatedMembersAtAnyDepthAndKeepsTheLastValueInTheFirstPlace) {
  auto kept = parse_call_args(R"({"a":{"b":[1,{"c":1,"x~/y":0,"c":2,"x~/y":3}]},"d":0})");
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->repeated_members, (std::vector<std::string>{"/a/b/1/c", "/a/b/1/x~0~1y"}));
  // A member given again replaces its earlier value whole, with what repeated inside it.
  auto parsed = parse_call_args(R"({"a":{"b":[1,{"c":1,"x~/y":0,"c":2,"x~/y":3}]},"d":0,"a":{"e":1},"d":5})");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->repeated_members, (std::vector<std::string>{"/a", "/d"}));
  EXPECT_EQ(parsed->value.dump(), R"({"a":{"e":1},"d":5})");
  EXPECT_TRUE(parsed->repeats("a"));
  EXPECT_FALSE(parsed->repeats("b"));

  auto inner = parse_call_args(R"({"args":{"config":{"port":1,"port":2}},"other":{"port":0,"port":0}})");
  ASSERT_TRUE(inner);
  const CallArgs args = inner->member("/args");
  EXPECT_EQ(args.repeated_members, std::vector<std::string>{"/config/port"});
  EXPECT_TRUE(args.member("/config").repeats("port"));
}

TEST(CallArgsParsing, AnObjectWithVeryManyMembersKeepsThemAllInOrder) {
  constexpr int kMembers = 200'000;
  std::string text = "{";
  for (int i = 0; i < kMembers; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k0\":-1}";
  auto parsed = parse_call_args(text);
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->value.size(), static_cast<std::size_t>(kMembers));
  EXPECT_EQ(parsed->value.begin().key(), "k0");
  EXPECT_EQ(parsed->value["k0"], -1);
  EXPECT_EQ(parsed->value["k199999"], 199'999);
  EXPECT_EQ(parsed->repeated_members, std::vector<std::string>{"/k0"});
}

}  // namespace
}  // namespace korven::ipc
