/*
 * Checks how the text of a call from the page becomes a connection record. Text is first parsed
 * into call arguments, which also note the members given twice, and the record is then decoded
 * from them. JSON itself lets a repeated name through, so the decoder needs these notes to refuse
 * a duplicate field.
 */
#include <gtest/gtest.h>

#include "ipc/decode.hpp"

namespace korven {
namespace {

// The values stand in the order of the array form, which is decoded by position: link, server,
// port, uuid, public key, short id, sni.
const vpn::VpnConfig kExpected{"vless://abc", "example.org", 443, "uuid-1", "pk", "ab12", "sni.example"};

// The texts given here are at fault only as records, never as JSON, so the parse is expected to
// succeed and the decoder's own error is what comes back.
Result<vpn::VpnConfig> decode(const std::string& text) {
  auto args = ipc::parse_call_args(text);
  EXPECT_TRUE(args.has_value()) << text;
  return ipc::decode_vpn_config(*args);
}

TEST(VpnConfigDecoding, AcceptsObjectAndArrayForms) {
  const std::string forms[] = {
      R"({"vless_link":"vless://abc","server":"example.org","port":443,"uuid":"uuid-1","public_key":"pk",
          "short_id":"ab12","sni":"sni.example"})",
      // other order, unknown keys ignored
      R"({"sni":"sni.example","extra":[1,{"x":2}],"short_id":"ab12","public_key":"pk","uuid":"uuid-1",
          "port":443,"server":"example.org","vless_link":"vless://abc"})",
      R"(["vless://abc","example.org",443,"uuid-1","pk","ab12","sni.example"])",
  };
  for (const auto& text : forms) {
    auto config = decode(text);
    ASSERT_TRUE(config.has_value()) << config.error();
    EXPECT_EQ(*config, kExpected);
  }
}

TEST(VpnConfigDecoding, PortBoundsAreThoseOfAnUnsigned16BitNumber) {
  // The port is the third element. Zero is accepted, since only the range of the type is checked,
  // and the empty strings show that the other fields may be blank.
  EXPECT_EQ(decode(R"(["","",0,"","","",""])")->port, 0);
  EXPECT_EQ(decode(R"(["","",65535,"","","",""])")->port, 65535);
}

TEST(VpnConfigDecoding, RejectsEachMalformedRecordWithItsReason) {
  // Holds six of the seven fields and no braces, so a case can close it as it is to lack the port
  // or add a port of its own.
  const std::string full_prefix =
      R"("vless_link":"v","server":"s","uuid":"u","public_key":"p","short_id":"i","sni":"n")";
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"{" + full_prefix + "}", "missing field `port`"},
      {R"({"port":1})", "missing field `vless_link`"},
      {"{" + full_prefix + R"(,"port":65536})", "invalid value: integer `65536`, expected u16"},
      {"{" + full_prefix + R"(,"port":-1})", "invalid value: integer `-1`, expected u16"},
      {"{" + full_prefix + R"(,"port":443.5})", "invalid type: floating point `443.5`, expected u16"},
      {"{" + full_prefix + R"(,"port":"443"})", R"(invalid type: string "443", expected u16)"},
      {R"({"vless_link":1,"port":1})", "invalid type: integer `1`, expected a string"},
      {R"({"vless_link":null})", "invalid type: null, expected a string"},
      {"{" + full_prefix + R"(,"port":1,"server":"again"})", "duplicate field `server`"},
      {R"(["v","s",1,"u","p","i"])", "invalid length 6, expected struct VpnConfig with 7 elements"},
      {R"(["v","s","1","u","p","i","n"])", R"(invalid type: string "1", expected u16)"},
      {R"("text")", R"(invalid type: string "text", expected struct VpnConfig)"},
      {"7", "invalid type: integer `7`, expected struct VpnConfig"},
  };
  // Where several things are wrong, one is reported: {"port":1} names the first missing field, and
  // {"vless_link":null} gives the wrong type rather than the fields that are absent.
  for (const auto& c : cases) {
    auto config = decode(c.text);
    ASSERT_FALSE(config.has_value()) << c.text;
    EXPECT_EQ(config.error(), c.error) << c.text;
  }
}

TEST(CallArgs, RecordsMembersGivenTwiceKeepingTheLast) {
  auto args = ipc::parse_call_args(R"({"a":1,"config":{"x":1,"x":2,"y":{"z":1,"z":2}},"a":3})");
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(args->value.dump(), R"({"a":3,"config":{"x":2,"y":{"z":2}}})");
  EXPECT_TRUE(args->repeats("a"));
  // A member's view carries its own notes, with paths counted from that member. So "y" does not
  // repeat in "config", though "z" repeats inside "y".
  const ipc::CallArgs config = args->member("/config");
  EXPECT_TRUE(config.repeats("x"));
  EXPECT_FALSE(config.repeats("y"));
  EXPECT_TRUE(config.member("/y").repeats("z"));

  // A member given again replaces the earlier value whole, with whatever repeated inside it.
  auto replaced = ipc::parse_call_args(R"({"config":{"sni":"a","sni":"b","x":{"z":1,"z":2}},"config":{"sni":"c"}})");
  ASSERT_TRUE(replaced.has_value());
  EXPECT_TRUE(replaced->repeats("config"));
  EXPECT_FALSE(replaced->member("/config").repeats("sni"));
  // The notes for "sni" and for "z" inside "x" went with the first "config"; only the repeat of
  // "config" itself is left.
  EXPECT_EQ(replaced->repeated_members, std::vector<std::string>{"/config"});
}

TEST(CallArgs, RejectsTextThatIsNotJson) {
  // The parser is strict: empty text, single quotes, a trailing comma and text after the value are
  // all refused.
  for (const std::string text : {"", "{", "{'a':1}", "{\"a\":1} x", "[1,]"})
    EXPECT_FALSE(ipc::parse_call_args(text).has_value()) << text;
}

}  // namespace
}  // namespace korven
