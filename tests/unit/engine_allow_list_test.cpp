/*
 * Checks which engine documents vpn::vet_engine_document lets through and the exact text of each
 * refusal. Documents go in as JSON text; an accepted one comes back as compact text, a refused one
 * as an error that names the member by its path. The helpers verdict and refused flatten both
 * outcomes into plain strings, so most tests are tables of a document and the expected string.
 * Server documents from the fixtures pass through the migration before they are vetted, because
 * their legacy form is not what gets sent.
 */
#include "vpn/engine_allow_list.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/golden.hpp"
#include "vpn/local_config.hpp"
#include "vpn/migration.hpp"

namespace korven {
namespace {

// Initialized by position, so the values must follow the field order of VpnConfig. Most fields are
// texts, and two swapped ones would still compile.
const vpn::VpnConfig kRecord{"",
                             "203.0.113.7",
                             443,
                             "b5c0a3c6-5d2e-4f4a-9a1b-3c7e2f1d0a99",
                             "jNXHt1yRo0vDuchQlIP6Z0ZvjT3KtzVI-T4E7RoLJS0",
                             "6ba8",
                             "www.microsoft.com"};

// Folds the result into one string, so that a failing expectation prints the reason for the
// refusal instead of a bare false. The accepted text itself is dropped here;
// TheEngineReadsWhatWasChecked compares it.
std::string verdict(std::string_view document) {
  auto vetted = vpn::vet_engine_document(document);
  return vetted ? "accepted" : vetted.error();
}

// Puts the common refusal prefix before the reason. The tests compare whole messages, so rewording
// a reason in the vetting code means changing its row here too.
std::string refused(const std::string& why) { return std::string(vpn::kRefusedDocumentText) + why; }

// Guards against an allow list that is too narrow: documents the program builds itself and
// documents that servers have sent must both pass. A file added to the legacy_documents folder is
// picked up without a change here.
TEST(EngineAllowList, TheLocalDocumentAndEveryServerDocumentOfTheCorpusAreAccepted) {
  EXPECT_EQ(verdict(vpn::build_local_config(kRecord)), "accepted");
  std::vector<std::filesystem::path> documents = {testing::golden_path("migration/legacy_server.json")};
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(KORVEN_TEST_FIXTURES) / "legacy_documents"))
    documents.push_back(entry.path());
  for (const auto& document : documents) {
    SCOPED_TRACE(document);
    std::ifstream file(document, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. The braces make the end-of-stream iterator.
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    // A file that could not be opened also reads as empty, so this stops with a clear failure in
    // place of a puzzling verdict on empty text.
    ASSERT_FALSE(text.empty());
    // As the program sends it: migrated first.
    EXPECT_EQ(verdict(vpn::migrate_server_config(text)), "accepted");
  }
}

TEST(EngineAllowList, TheEngineReadsWhatWasChecked) {
  const std::string document = R"({"log":{"level":"info"},"outbounds":[{"type":"direct","tag":"d"}]})";
  // This document is already compact, so it must come back byte for byte. The returned text is the
  // one to hand on, since it is written out from what the check parsed.
  EXPECT_EQ(vpn::vet_engine_document(document), Result<std::string>(document));
  // Spacing goes; the members stay in their order.
  EXPECT_EQ(vpn::vet_engine_document("{ \"route\" : {\"final\":\"d\"},\n \"log\": {} }"),
            Result<std::string>(R"({"route":{"final":"d"},"log":{}})"));
}

// Paths in the reasons join members with dots and count array elements from zero, so the third
// outbound is outbounds[2]. Member names match without regard to case and are reported as the
// document spells them, but type values are compared exactly: "tor" is known to run a program,
// while "Tor" is merely unknown. A member repeated in another case is refused at its second
// spelling, even where the first was acceptable. A file name that is not a text, such as 3, is
// refused like a path outside the folder.
TEST(EngineAllowList, HostileDocumentsAreRefusedNamingTheMember) {
  // The long s row splits its literal after \xBF because a hex escape takes in every hex digit
  // that follows, and the "e" of "ervices" is one.
  const struct {
    const char* document;
    std::string text;
  } cases[] = {
      {R"({"outbounds":[{"type":"direct"},{"type":"vless"},{"type":"tor","executable_path":"/bin/sh"}]})",
       refused("outbounds[2].type \"tor\" runs a program")},
      {R"({"outbounds":[{"type":"direct","executable_path":"/bin/sh"}]})",
       refused("outbounds[0].executable_path runs a program")},
      {R"({"outbounds":[{"type":"Tor"}]})",
       refused("outbounds[0].type \"Tor\" is not an outbound a KORVEN engine may use")},
      {R"({"outbounds":[{"tag":"x"}]})", refused("outbounds[0].type is missing")},
      {R"({"inbounds":[{"type":"tun"},{"type":"mixed","listen":"0.0.0.0","listen_port":1080}]})",
       refused("inbounds[1].type \"mixed\" opens a listening service")},
      {R"({"inbounds":[{"type":"redirect"}]})", refused("inbounds[0].type \"redirect\" opens a listening service")},
      {R"({"endpoints":[{"type":"tailscale"}]})", refused("endpoints[0].type \"tailscale\" opens a listening service")},
      {R"({"services":[{"type":"resolved"}]})", refused("services opens a listening service")},
      {R"({"experimental":{"clash_api":{"external_controller":"0.0.0.0:9090"}}})",
       refused("experimental.clash_api opens a remote-control service")},
      {R"({"experimental":{"v2ray_api":{"listen":"127.0.0.1:8080"}}})",
       refused("experimental.v2ray_api opens a remote-control service")},
      {R"({"experimental":{"debug":{"listen":":8964"}}})", refused("experimental.debug opens a listening service")},
      {R"({"route":{"external_controller":"x"}})", refused("route.external_controller opens a remote-control service")},
      {R"({"ntp":{"enabled":true,"write_to_system":true}})", refused("ntp.write_to_system sets the system clock")},
      {R"({"log":{"output":"/home/user/.bashrc"}})",
       refused("log.output \"/home/user/.bashrc\" names a file outside the engine's folder")},
      {R"({"log":{"output":"../x"}})", refused("log.output \"../x\" names a file outside the engine's folder")},
      {R"({"log":{"output":".."}})", refused("log.output \"..\" names a file outside the engine's folder")},
      {R"({"log":{"output":""}})", refused("log.output \"\" names a file outside the engine's folder")},
      {R"({"log":{"output":3}})", refused("log.output 3 names a file outside the engine's folder")},
      {R"({"experimental":{"cache_file":{"enabled":true,"path":"/etc/profile.d/x.sh"}}})",
       refused("experimental.cache_file.path \"/etc/profile.d/x.sh\" names a file outside the engine's folder")},
      {R"({"route":{"rule_set":[{"type":"local","tag":"r","path":"/root/rules.srs"}]}})",
       refused("route.rule_set[0].path \"/root/rules.srs\" names a file outside the engine's folder")},
      {R"({"outbounds":[{"type":"vless","tls":{"enabled":true,"certificate_path":"/etc/shadow"}}]})",
       refused("outbounds[0].tls.certificate_path \"/etc/shadow\" names a file outside the engine's folder")},
      {R"({"outbounds":[{"type":"ssh","private_key_path":"/root/.ssh/id_ed25519"}]})",
       refused("outbounds[0].private_key_path \"/root/.ssh/id_ed25519\" names a file outside the engine's folder")},
      {R"({"certificate":{"certificate_directory_path":["/etc/ssl/certs","x"]}})",
       refused("certificate.certificate_directory_path[0] \"/etc/ssl/certs\" names a file outside the engine's "
               "folder")},
      {R"({"dns":{"servers":[{"type":"hosts","path":["/etc/shadow"]}]}})",
       refused("dns.servers[0].path[0] \"/etc/shadow\" names a file outside the engine's folder")},
      {R"({"dns":{"servers":[{"type":"resolved","service":"r"}]}})",
       refused("dns.servers[0].type \"resolved\" is not a DNS server a KORVEN engine may use")},
      // sing-box matches member names without regard to case, the Kelvin sign and the long s included.
      {R"({"LOG":{"Output":"/tmp/x"}})", refused("LOG.Output \"/tmp/x\" names a file outside the engine's folder")},
      {R"({"outbounds":[{"type":"direct","EXECUTABLE_PATH":"/bin/sh"}]})",
       refused("outbounds[0].EXECUTABLE_PATH runs a program")},
      {"{\"experimental\":{\"clash_api\xE2\x84\xAA\":{}}}",
       refused("experimental.clash_api\xE2\x84\xAA is not something a KORVEN engine may use")},
      {"{\"\xC5\xBF"
       "ervices\":[]}",
       refused("\xC5\xBF"
               "ervices opens a listening service")},
      {R"({"log":{"output":"a.log","OUTPUT":"/tmp/x"}})", refused("log.OUTPUT appears twice")},
      {R"({"log":{},"Log":{}})", refused("Log appears twice")},
      {R"({"nothing":1})", refused("nothing is not something a KORVEN engine may use")},
      {R"([1])", refused("it is not a JSON object")},
      {R"({"log":)", refused("it is not JSON text")},
      {"{\"log\":{\"level\":\"\xFF\"}}", refused("it is not JSON text")},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.document), c.text) << c.document;
}

// Counterpart of the refusals above: whether "path" names a file depends on the object around it.
// In a cache file or a local rule set it does, so a bare name such as cache.db passes. In an https
// DNS server or a ws or httpupgrade transport it is part of a URL, so its leading slash is fine.
TEST(EngineAllowList, FilesInTheEnginesOwnFolderAndUrlPathsAreAccepted) {
  const char* cases[] = {
      R"({"log":{"level":"info","output":"engine.log"}})",
      R"({"experimental":{"cache_file":{"enabled":true,"path":"cache.db"}}})",
      R"({"route":{"rule_set":[{"type":"local","tag":"r","path":"rules.srs"},{"type":"remote","tag":"s","url":"https://example.com/a.srs"}]}})",
      R"({"dns":{"servers":[{"type":"https","server":"1.1.1.1","path":"/dns-query"}]}})",
      R"({"outbounds":[{"type":"vless","transport":{"type":"ws","path":"/ws/tunnel"}}]})",
      R"({"outbounds":[{"type":"trojan","transport":{"type":"httpupgrade","path":"/up"}},{"type":"selector","outbounds":["a"]}]})",
      R"({"endpoints":[{"type":"wireguard","tag":"wg"}]})",
  };
  for (const char* c : cases) EXPECT_EQ(verdict(c), "accepted") << c;
}

TEST(EngineAllowList, SizeAndDepthAreBounded) {
  // One byte over the limit. Spaces alone are not JSON either, so expecting the size message also
  // fixes the order: size is judged before the text is parsed.
  EXPECT_EQ(verdict(std::string(vpn::kMaxEngineDocument + 1, ' ')), refused("it is larger than 4 MiB"));
  // The object and 100 arrays make 101 levels, over the limit of 64. The brackets are balanced, so
  // depth is the one reason to refuse this text.
  EXPECT_EQ(verdict("{\"route\":" + std::string(100, '[') + std::string(100, ']') + "}"),
            refused("it nests deeper than 64 levels"));
  // Brackets inside strings do not count.
  EXPECT_EQ(verdict(R"({"route":{"final":")" + std::string(100, '[') + R"(\""}})"), "accepted");
}

}  // namespace
}  // namespace korven
