/*
 * Checks the engine document that vpn::build_local_config makes from a connection record. One test
 * compares it with a stored document, one shows that equal records give equal text, and one
 * follows awkward values through JSON escaping and back out through a parser.
 */
#include <gtest/gtest.h>

#include "ipc/call_args.hpp"
#include "ipc/decode.hpp"
#include "json.hpp"
#include "platform/tunnel_device.hpp"
#include "support/golden.hpp"
#include "vpn/local_config.hpp"

namespace korven {
namespace {

using testing::read_golden;

// Gets the record by the same parsing and decoding that the ipc code offers for call arguments, so
// the stored JSON must stay valid for both. The checks are EXPECT because gtest's ASSERT macros
// need a function that returns void.
vpn::VpnConfig golden_record() {
  auto args = ipc::parse_call_args(read_golden("local_config/record.json"));
  EXPECT_TRUE(args.has_value());
  auto config = ipc::decode_vpn_config(*args);
  EXPECT_TRUE(config.has_value());
  return *config;
}

TEST(LocalConfig, MatchesTheFixedDocumentByteForByte) {
  // The comparison covers member order and spacing as well as values, so any change in the
  // builder's output needs both stored documents updated.
  const std::string document = vpn::build_local_config(golden_record());
  // Windows' engine takes no socket mark, so its document has none.
  EXPECT_EQ(document, read_golden(platform::kEngineMarksSockets ? "local_config/document.json"
                                                                : "local_config/document.windows.json"));
}

TEST(LocalConfig, EqualRecordsGiveIdenticalBytesAndTheLinkHasNoEffect) {
  vpn::VpnConfig record = golden_record();
  const std::string first = vpn::build_local_config(record);
  EXPECT_EQ(vpn::build_local_config(record), first);
  record.vless_link = "vless://something-else-entirely";
  EXPECT_EQ(vpn::build_local_config(record), first);
}

TEST(LocalConfig, CopiesValuesUnchangedAndKeepsTheDocumentValid) {
  const struct {
    vpn::VpnConfig record;
    std::string server_text;  // as it must appear in the document
  } cases[] = {
      {{"", "a\"b\\c", 0, "", "", "", ""}, R"("server":"a\"b\\c","server_port":0,)"},
      {{"", "сервер.рф", 65535, "u", "k", "s", "x"}, R"("server":"сервер.рф","server_port":65535,)"},
      {{"", "tab\there\x01", 8443, "u", "k", "s", "x"}, R"("server":"tab\there\u0001","server_port":8443,)"},
  };
  for (const auto& c : cases) {
    const std::string document = vpn::build_local_config(c.record);
    EXPECT_NE(document.find(c.server_text), std::string::npos) << document;
    const Json parsed = Json::parse(document);
    const Json& vless = parsed["outbounds"][0];
    EXPECT_EQ(vless["server"], c.record.server);
    EXPECT_EQ(vless["server_port"], c.record.port);
    EXPECT_EQ(vless["uuid"], c.record.uuid);
    EXPECT_EQ(vless["tls"]["server_name"], c.record.sni);
    EXPECT_EQ(vless["tls"]["reality"]["public_key"], c.record.public_key);
    EXPECT_EQ(vless["tls"]["reality"]["short_id"], c.record.short_id);
  }
}

}  // namespace
}  // namespace korven
