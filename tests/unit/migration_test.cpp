/*
 * Checks how vpn::migrate_server_config turns server documents in the legacy form into the form
 * with typed DNS servers and rule actions. Most tests are tables of an input and the exact output
 * text, run through expect_all. The sections of a document depend on each other: servers that are
 * removed or rewritten change the DNS rules, removed outbounds change routes, groups and detours,
 * and the resulting server list decides the default resolver. The expected texts therefore often
 * show several steps at once. The last tests cover the socket mark, text that must pass through,
 * and a whole stored document.
 */
#include <gtest/gtest.h>

#include "json.hpp"
#include "support/golden.hpp"
#include "vpn/migration.hpp"

namespace korven {
namespace {

// The texts are std::string and not const char* because some are joined at run time and one holds
// a NUL byte.
struct Case {
  const char* what;
  std::string input;
  std::string output;
};

// Compares whole texts, so the order of members counts as much as their values. A failing row is
// reported under its name and the remaining rows still run.
void expect_all(std::initializer_list<Case> cases) {
  // No mark is passed, so these outputs carry no default_mark.
  for (const Case& c : cases) EXPECT_EQ(vpn::migrate_server_config(c.input), c.output) << c.what;
}

// A document with one DNS server, for the server rewrite cases.
std::string with_server(const std::string& server) { return R"({"dns":{"servers":[)" + server + "]}}"; }

// Removing a member moves the last one into its place, and new members go to the end. In the first
// row, taking "address" out of tag, address, address_resolver, detour leaves tag, detour,
// address_resolver; taking out the resolver leaves tag, detour. Then type, server, server_port and
// domain_resolver are appended. The odd orders in the expected texts come from this. Removed array
// elements are different: later servers move up and keep their order.
TEST(Migration, RewritesLegacyDnsServers) {
  expect_all({
      {"swap removal moves detour forward",
       with_server(R"({"tag":"t","address":"tls://9.9.9.9","address_resolver":"r","detour":"d"})"),
       with_server(
           R"({"tag":"t","detour":"d","type":"tls","server":"9.9.9.9","server_port":853,"domain_resolver":"r"})")},
      {"https cuts the path", with_server(R"({"tag":"a","address":"https://1.1.1.1/dns-query"})"),
       with_server(R"({"tag":"a","type":"https","server":"1.1.1.1","server_port":443})")},
      {"h3 cuts the path", with_server(R"({"tag":"a","address":"h3://8.8.8.8/dns-query"})"),
       with_server(R"({"tag":"a","type":"h3","server":"8.8.8.8","server_port":443})")},
      {"a written port becomes the server port", with_server(R"({"tag":"a","address":"tls://dns.example:8853"})"),
       with_server(R"({"tag":"a","type":"tls","server":"dns.example","server_port":8853})")},
      {"udp scheme", with_server(R"({"address":"udp://1.1.1.1"})"),
       with_server(R"({"type":"udp","server":"1.1.1.1","server_port":53})")},
      {"plain host and port", with_server(R"({"address":"8.8.8.8:5353"})"),
       with_server(R"({"type":"udp","server":"8.8.8.8","server_port":5353})")},
      {"a bracketed IPv6 address with a port", with_server(R"({"address":"tcp://[2001:db8::1]:5353"})"),
       with_server(R"({"type":"tcp","server":"2001:db8::1","server_port":5353})")},
      {"a bare IPv6 address has no port", with_server(R"({"address":"2001:db8::53"})"),
       with_server(R"({"type":"udp","server":"2001:db8::53","server_port":53})")},
      {"a port that is no number stays in the server", with_server(R"({"address":"tls://dns.example:x"})"),
       with_server(R"({"type":"tls","server":"dns.example:x","server_port":853})")},
      {"a written port does not replace a given server port",
       with_server(R"({"server_port":54,"address":"9.9.9.9:5353"})"),
       with_server(R"({"server_port":54,"type":"udp","server":"9.9.9.9"})")},
      {"an https path other than /dns-query is kept", with_server(R"({"address":"https://1.1.1.1:8443/q/x?a=1"})"),
       with_server(R"({"type":"https","server":"1.1.1.1","server_port":8443,"path":"/q/x"})")},
      {"resolver strategy joins the resolver, fallback delay its dialer",
       with_server(R"({"tag":"t","address":"tls://dns.google","address_resolver":"r","address_strategy":"ipv4_only",)"
                   R"("address_fallback_delay":"300ms"})"),
       with_server(R"({"tag":"t","type":"tls","server":"dns.google","server_port":853,)"
                   R"("domain_resolver":{"server":"r","strategy":"ipv4_only"},"fallback_delay":"300ms"})")},
      {"a resolver strategy without a resolver is dropped",
       with_server(R"({"address":"1.1.1.1","address_strategy":"ipv4_only"})"),
       with_server(R"({"type":"udp","server":"1.1.1.1","server_port":53})")},
      {"fakeip takes the ranges of the old switch",
       R"({"dns":{"servers":[{"tag":"f","address":"fakeip"}],"fakeip":{"enabled":true,"inet4_range":"198.18.0.0/15"},)"
       R"("final":"f"}})",
       R"({"dns":{"servers":[{"tag":"f","type":"fakeip","inet4_range":"198.18.0.0/15"}],"final":"f"}})"},
      {"a repeated prefix is taken off every time", with_server(R"({"address":"tcp://tcp://1.2.3.4"})"),
       with_server(R"({"type":"tcp","server":"1.2.3.4","server_port":53})")},
      {"quic", with_server(R"({"address":"quic://dns.adguard.com"})"),
       with_server(R"({"type":"quic","server":"dns.adguard.com","server_port":853})")},
      {"an existing port is kept", with_server(R"({"tag":"a","server_port":5353,"address":"tcp://1.2.3.4"})"),
       with_server(R"({"tag":"a","server_port":5353,"type":"tcp","server":"1.2.3.4"})")},
      {"plain address", with_server(R"({"address":"1.1.1.1"})"),
       with_server(R"({"type":"udp","server":"1.1.1.1","server_port":53})")},
      {"empty address", with_server(R"({"address":""})"),
       with_server(R"({"type":"udp","server":"","server_port":53})")},
      {"non-string address", with_server(R"({"address":5})"),
       with_server(R"({"type":"udp","server":"8.8.8.8","server_port":53})")},
      {"a non-string resolver is dropped", with_server(R"({"address":"1.1.1.1","address_resolver":7})"),
       with_server(R"({"type":"udp","server":"1.1.1.1","server_port":53})")},
      {"dhcp alone", with_server(R"({"tag":"a","address":"dhcp://"})"), with_server(R"({"tag":"a","type":"dhcp"})")},
      {"dhcp auto", with_server(R"({"tag":"a","address":"dhcp://auto"})"), with_server(R"({"tag":"a","type":"dhcp"})")},
      {"dhcp with an interface", with_server(R"({"address":"dhcp://eth0","address_resolver":"x","tag":"a"})"),
       with_server(R"({"tag":"a","type":"dhcp","interface":"eth0"})")},
      {"local", with_server(R"({"tag":"a","address":"local","detour":"direct-out"})"),
       with_server(R"({"tag":"a","detour":"direct-out","type":"local"})")},
      {"rcode servers are dropped and later ones move up",
       with_server(R"({"tag":"a","address":"rcode://success","detour":"x"},1,{"tag":"b","address":"local"})"),
       with_server(R"(1,{"tag":"b","type":"local"})")},
      {"a server with a type is left alone", with_server(R"({"tag":"a","address":"tls://x","type":"udp"})"),
       with_server(R"({"tag":"a","address":"tls://x","type":"udp"})")},
  });
}

// Outbounds of type dns and block disappear, and rules naming their tags get an action instead:
// hijack-dns for dns, reject for block. A detour to a direct outbound that has nothing but type
// and tag is dropped as well. In the first row "direct" is such a one, so server s loses its
// detour, while "direct2" sets a routing_mark and server t keeps naming it.
TEST(Migration, ReplacesSpecialOutboundsWithRuleActions) {
  // A final outbound takes what no rule matched, so one naming a removed block outbound turns into
  // a reject rule without conditions. It has to come last, since it matches everything and would
  // hide the rules after it. Where the route has no rules, the list is created. Groups must not
  // keep a removed tag either: selector s goes from ["d","b"] to ["d"] and loses its default "b".
  expect_all({
      {"dns and block outbounds, bare direct detours",
       R"({"dns":{"servers":[{"tag":"s","type":"udp","server":"1.1.1.1","detour":"direct","server_port":53},)"
       R"({"tag":"t","type":"https","server":"x","detour":"direct2"}]},)"
       R"("outbounds":[{"type":"direct","tag":"direct"},{"type":"dns","tag":"dns-out"},{"type":"block","tag":"block"},)"
       R"({"type":"direct","tag":"direct2","routing_mark":1}],)"
       R"("route":{"rules":[{"outbound":"dns-out","protocol":"dns"},{"port":[443],"outbound":"block","network":"udp"},)"
       R"({"outbound":"direct2"}]}})",
       R"({"dns":{"servers":[{"tag":"s","type":"udp","server":"1.1.1.1","server_port":53},)"
       R"({"tag":"t","type":"https","server":"x","detour":"direct2"}]},)"
       R"("outbounds":[{"type":"direct","tag":"direct"},{"type":"direct","tag":"direct2","routing_mark":1}],)"
       R"("route":{"rules":[{"protocol":"dns","action":"hijack-dns"},{"port":[443],"network":"udp","action":"reject"},)"
       R"({"outbound":"direct2"}],"default_domain_resolver":"s"}})"},
      {"a rule that names no outbound keeps its own action",
       R"({"outbounds":[{"type":"dns"}],"route":{"rules":[{"action":"sniff"},"x"]}})",
       R"({"outbounds":[],"route":{"rules":[{"action":"sniff"},"x"]}})"},
      {"a final naming a block outbound becomes a last reject rule",
       R"({"outbounds":[{"type":"block","tag":"b"}],"route":{"final":"b","rules":[{"port":[25],"outbound":"b"}]}})",
       R"({"outbounds":[],"route":{"rules":[{"port":[25],"action":"reject"},{"action":"reject"}]}})"},
      {"a final naming a block outbound without rules",
       R"({"outbounds":[{"type":"block","tag":"b"}],"route":{"final":"b"}})",
       R"({"outbounds":[],"route":{"rules":[{"action":"reject"}]}})"},
      {"groups lose removed members and a default naming one",
       R"({"outbounds":[{"type":"selector","tag":"s","outbounds":["d","b"],"default":"b"},{"type":"direct","tag":"d"},)"
       R"({"type":"block","tag":"b"}]})",
       R"({"outbounds":[{"type":"selector","tag":"s","outbounds":["d"]},{"type":"direct","tag":"d"}]})"},
      {"non-object outbounds stay", R"({"outbounds":[7,{"type":"block","tag":"b"}]})", R"({"outbounds":[7]})"},
  });
}

// An rcode server has no typed counterpart here, so its fixed answer moves into the rules that
// named it: success becomes NOERROR and refused becomes REFUSED. Dropping the server alone would
// leave those rules pointing at a tag that is gone.
TEST(Migration, CarriesLegacyServerOptionsToTheDnsRules) {
  // Options taken from a server fill gaps and never override the rule. Rule b keeps its own
  // prefer_ipv6 and gains just the client subnet. Rule c names the same server but rejects, so it
  // gets neither.
  expect_all({
      {"rcode servers answer through their rules (ad blocking stays)",
       R"({"dns":{"servers":[{"tag":"r","address":"8.8.8.8"},{"tag":"block","address":"rcode://success"},)"
       R"({"tag":"no","address":"rcode://refused"}],"rules":[{"server":"block","domain_suffix":["ads.example"]},)"
       R"({"domain":["t.example"],"server":"no","action":"route"},{"server":"r","domain":["x"]}]}})",
       R"({"dns":{"servers":[{"tag":"r","type":"udp","server":"8.8.8.8","server_port":53}],)"
       R"("rules":[{"domain_suffix":["ads.example"],"action":"predefined","rcode":"NOERROR"},)"
       R"({"domain":["t.example"],"action":"predefined","rcode":"REFUSED"},{"server":"r","domain":["x"]}]}})"},
      {"a server's strategy and client subnet move onto the rules routing to it",
       R"({"dns":{"servers":[{"tag":"r","address":"local","strategy":"ipv4_only","client_subnet":"1.2.3.0/24"}],)"
       R"("rules":[{"domain":["a"],"server":"r"},{"domain":["b"],"server":"r","strategy":"prefer_ipv6"},)"
       R"({"domain":["c"],"server":"r","action":"reject"}]}})",
       R"({"dns":{"servers":[{"tag":"r","type":"local"}],)"
       R"("rules":[{"domain":["a"],"server":"r","strategy":"ipv4_only","client_subnet":"1.2.3.0/24"},)"
       R"({"domain":["b"],"server":"r","strategy":"prefer_ipv6","client_subnet":"1.2.3.0/24"},)"
       R"({"domain":["c"],"server":"r","action":"reject"}]}})"},
  });
}

// A legacy remote server without detour dialed through the default outbound; a typed one without
// detour would dial directly, outside the tunnel.
TEST(Migration, KeepsRemoteServersOnTheDefaultOutbound) {
  // In the first row r gets the detour "proxy" from the route's final, and l gets none because a
  // local server dials nothing remote. Server d asked for a bare direct outbound: its detour is
  // dropped as redundant and must not be replaced by "proxy". Its server_port stands second
  // because it was moved into the gap. When the final was a removed block outbound, r gets no
  // detour at all; the first outbound p is not used in its stead.
  expect_all({
      {"the route's final",
       R"({"dns":{"servers":[{"tag":"r","address":"tls://1.1.1.1"},{"tag":"l","address":"local"},)"
       R"({"tag":"d","address":"8.8.8.8","detour":"direct"}]},)"
       R"("outbounds":[{"type":"direct","tag":"direct"},{"type":"vless","tag":"proxy"}],"route":{"final":"proxy"}})",
       R"({"dns":{"servers":[{"tag":"r","type":"tls","server":"1.1.1.1","server_port":853,"detour":"proxy"},)"
       R"({"tag":"l","type":"local"},{"tag":"d","server_port":53,"type":"udp","server":"8.8.8.8"}]},)"
       R"("outbounds":[{"type":"direct","tag":"direct"},{"type":"vless","tag":"proxy"}],)"
       R"("route":{"final":"proxy","default_domain_resolver":"l"}})"},
      {"else the first outbound",
       R"({"dns":{"servers":[{"tag":"r","address":"1.1.1.1"}]},"outbounds":[{"type":"vless","tag":"p"}]})",
       R"({"dns":{"servers":[{"tag":"r","type":"udp","server":"1.1.1.1","server_port":53,"detour":"p"}]},)"
       R"("outbounds":[{"type":"vless","tag":"p"}]})"},
      {"a bare direct default needs none",
       R"({"dns":{"servers":[{"tag":"r","address":"1.1.1.1"}]},"outbounds":[{"type":"direct","tag":"d"}]})",
       R"({"dns":{"servers":[{"tag":"r","type":"udp","server":"1.1.1.1","server_port":53}]},)"
       R"("outbounds":[{"type":"direct","tag":"d"}]})"},
      {"a removed block final gives none",
       R"({"dns":{"servers":[{"tag":"r","address":"1.1.1.1"}]},)"
       R"("outbounds":[{"type":"vless","tag":"p"},{"type":"block","tag":"b"}],"route":{"final":"b"}})",
       R"({"dns":{"servers":[{"tag":"r","type":"udp","server":"1.1.1.1","server_port":53}]},)"
       R"("outbounds":[{"type":"vless","tag":"p"}],"route":{"rules":[{"action":"reject"}],"default_domain_resolver":"r"}})"},
  });
}

// The choice follows the type before the position: local, then udp, then tcp, and otherwise the
// first server in the list. It is stored as a tag in the route.
TEST(Migration, ChoosesTheDefaultDomainResolver) {
  // Nothing is added when the chosen server has no tag, when there is no server, or when the route
  // is not an object. A resolver the document already names stays, even if no server has that tag.
  expect_all({
      {"local beats an earlier udp",
       R"({"dns":{"servers":[{"type":"udp","tag":"u","server":"1.1.1.1"},{"type":"local","tag":"l"}]},"route":{}})",
       R"({"dns":{"servers":[{"type":"udp","tag":"u","server":"1.1.1.1"},{"type":"local","tag":"l"}]},)"
       R"("route":{"default_domain_resolver":"l"}})"},
      {"tcp when no local or udp",
       R"({"dns":{"servers":[{"type":"https","tag":"h"},{"type":"tcp","tag":"t"}]},"route":{}})",
       R"({"dns":{"servers":[{"type":"https","tag":"h"},{"type":"tcp","tag":"t"}]},)"
       R"("route":{"default_domain_resolver":"t"}})"},
      {"else the first server", R"({"dns":{"servers":[{"type":"https","tag":"h"}]},"route":{}})",
       R"({"dns":{"servers":[{"type":"https","tag":"h"}]},"route":{"default_domain_resolver":"h"}})"},
      // A resolver naming no server would be refused; without one the first server resolves.
      {"a first element that is no object: none", R"({"dns":{"servers":["x",{"type":"https","tag":"h"}]},"route":{}})",
       R"({"dns":{"servers":["x",{"type":"https","tag":"h"}]},"route":{}})"},
      {"a chosen server without a tag: none", R"({"dns":{"servers":[{"type":"udp"}]},"route":{}})",
       R"({"dns":{"servers":[{"type":"udp"}]},"route":{}})"},
      {"no dns section: none", R"({"route":{"final":"proxy"}})", R"({"route":{"final":"proxy"}})"},
      {"an empty server list: none", R"({"dns":{"servers":[]},"route":{}})", R"({"dns":{"servers":[]},"route":{}})"},
      {"an existing resolver is kept",
       R"({"route":{"default_domain_resolver":"mine"},"dns":{"servers":[{"type":"local","tag":"l"}]}})",
       R"({"route":{"default_domain_resolver":"mine"},"dns":{"servers":[{"type":"local","tag":"l"}]}})"},
      {"no route object, nothing added",
       R"({"dns":{"servers":[{"type":"local","tag":"l"}]},"outbounds":[{"type":"dns","tag":"d"}],"route":[1]})",
       R"({"dns":{"servers":[{"type":"local","tag":"l"}]},"outbounds":[],"route":[1]})"},
  });
}

// Joins the separate IPv4 and IPv6 lists of a tun inbound into one list each. IPv4 comes first
// whichever way the document orders them, as the exclude row shows, and a single text counts as a
// list of one.
TEST(Migration, FoldsLegacyTunAddressLists) {
  const auto tun = [](const std::string& inbound) { return R"({"inbounds":[)" + inbound + "]}"; };
  // The address list hangs on inet4_address: without it an inet6_address stays untouched, and with
  // an unusable one the result is an empty list. The route lists behave differently: either family
  // is enough, and when nothing usable is found the old members go and no new list is written.
  expect_all({
      {"both addresses, IPv4 first",
       tun(R"({"type":"tun","inet4_address":"172.19.0.1/30","inet6_address":"fd00::1/126","mtu":9000})"),
       tun(R"({"type":"tun","mtu":9000,"address":["172.19.0.1/30","fd00::1/126"]})")},
      {"array addresses are carried over element by element",
       tun(R"({"type":"tun","inet4_address":["10.0.0.1/30"],"inet6_address":"fd00::1/126"})"),
       tun(R"({"type":"tun","address":["10.0.0.1/30","fd00::1/126"]})")},
      {"neither is a string: an empty list", tun(R"({"type":"tun","inet4_address":1})"),
       tun(R"({"type":"tun","address":[]})")},
      {"only IPv6: nothing changes", tun(R"({"type":"tun","inet6_address":"fd00::1/126"})"),
       tun(R"({"type":"tun","inet6_address":"fd00::1/126"})")},
      {"an existing address wins", tun(R"({"type":"tun","inet4_address":"a","address":["b"]})"),
       tun(R"({"type":"tun","inet4_address":"a","address":["b"]})")},
      {"route lists take arrays and single texts",
       tun(R"({"type":"tun","inet4_route_address":["0.0.0.0/1","128.0.0.0/1"],"inet6_route_address":"::/1"})"),
       tun(R"({"type":"tun","route_address":["0.0.0.0/1","128.0.0.0/1","::/1"]})")},
      {"an empty route list is not set", tun(R"({"type":"tun","inet4_route_address":[],"inet6_route_address":7})"),
       tun(R"({"type":"tun"})")},
      {"exclude lists, IPv4 elements first",
       tun(R"({"type":"tun","inet6_route_exclude_address":["fc00::/7"],"inet4_route_exclude_address":["10.0.0.0/8"]})"),
       tun(R"({"type":"tun","route_exclude_address":["10.0.0.0/8","fc00::/7"]})")},
      {"other inbounds are left alone", tun(R"({"type":"mixed","inet4_address":"x"},"tun")"),
       tun(R"({"type":"mixed","inet4_address":"x"},"tun")")},
  });
}

// The block of traffic outside the tunnel lets one mark through: the program's, never one a
// document chose. Without a mark to set (an engine that cannot mark, as on Windows) nothing changes.
TEST(Migration, MarksTheEngineSocketsWithTheProgramsMark) {
  // Shows up as 19286 in the expected texts, since JSON has no hexadecimal numbers: 0x4b is 75,
  // and 75 * 256 + 86 = 19286.
  constexpr std::uint32_t kMark = 0x4b56;
  const struct {
    const char* what;
    std::string input;
    std::string output;
  } cases[] = {
      {"a route without a mark gets one", R"({"route":{"final":"proxy"}})",
       R"({"route":{"final":"proxy","default_mark":19286}})"},
      {"the document's own mark is replaced in its place", R"({"route":{"default_mark":1,"final":"proxy"}})",
       R"({"route":{"default_mark":19286,"final":"proxy"}})"},
      {"a mark spelled otherwise goes", R"({"route":{"Default_Mark":1,"final":"proxy","DEFAULT_MARK":"2"}})",
       R"({"route":{"final":"proxy","default_mark":19286}})"},
      {"no route: one is made", R"({"log":{}})", R"({"log":{},"route":{"default_mark":19286}})"},
      {"a route that is no object is left to the engine", R"({"route":[1]})", R"({"route":[1]})"},
      {"not JSON stays as it is", "{not json", "{not json"},
  };
  for (const auto& c : cases) {
    // An exact default_mark is overwritten where it stands. Other spellings are removed and the
    // proper one is appended, so the document cannot keep a second mark beside the program's.
    EXPECT_EQ(vpn::migrate_server_config(c.input, kMark), c.output) << c.what;
    if (c.input != c.output) {
      // The inputs are compact and hold nothing legacy, so without a mark the text must come back
      // unchanged. This ties every difference above to the mark alone.
      EXPECT_EQ(vpn::migrate_server_config(c.input), c.input) << c.what << ", without a mark";
    }
  }
  const std::string legacy = testing::read_golden("migration/legacy_server.json");
  auto migrated = Json::parse(vpn::migrate_server_config(legacy, kMark));
  EXPECT_EQ(migrated["route"]["default_mark"], kMark);
  // With the mark taken out again, the rest must equal the stored result of migrating without one.
  // That shows the mark disturbs no other step, member order included.
  migrated["route"].erase("default_mark");
  EXPECT_EQ(migrated.dump(), testing::read_golden("migration/legacy_server.migrated.json"));
}

TEST(Migration, PassesOtherTextThrough) {
  // Far deeper than any real document. A parser that recursed once per bracket could run out of
  // stack here, so the text has to be given back without such a descent.
  const std::string deep(100000, '[');
  expect_all({
      {"not JSON", "{not json", "{not json"},
      {"empty text", "", ""},
      {"trailing text", "{\"a\":1} trailing", "{\"a\":1} trailing"},
      {"text after a NUL", std::string("{\"a\":1}\0{\"dns\":", 14), std::string("{\"a\":1}\0{\"dns\":", 14)},
      {"nesting too deep to be a configuration", deep, deep},
      {"a non-object root is only reformatted", "[ 1, 2 ,{\"b\" : null} ]", "[1,2,{\"b\":null}]"},
      {"whitespace without legacy fields", "{ \"log\" : { \"level\" : \"info\" },\n \"n\": 1.5 }\n",
       R"({"log":{"level":"info"},"n":1.5})"},
      {"non-ASCII comes out as raw UTF-8", R"({"a":"\u0444 ф"})", R"({"a":"ф ф"})"},
  });
}

TEST(Migration, RewritesAWholeLegacyServerDocument) {
  const std::string input = testing::read_golden("migration/legacy_server.json");
  // Empty text migrates to empty text, so two empty fixtures would otherwise compare equal and the
  // test would prove nothing.
  ASSERT_FALSE(input.empty());
  // MarksTheEngineSocketsWithTheProgramsMark compares against the same stored pair, so a
  // deliberate change in the migration's output shows up in both tests.
  EXPECT_EQ(vpn::migrate_server_config(input), testing::read_golden("migration/legacy_server.migrated.json"));
}

}  // namespace
}  // namespace korven
