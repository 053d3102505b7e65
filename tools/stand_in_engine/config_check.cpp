/*
 * Checks a parsed sing-box JSON config by its field names and a few cross-references, and yields
 * warnings plus at most one fatal message. check_config hands a Checker and the outcome to
 * check_all, which visits the sections in a fixed order and stops at the first failure. Checker
 * holds the message prefix and tests an object's keys against the field sets below. The outbound
 * pass records tags in an Outbounds value, which the route and DNS detour checks then read, so it
 * has to run before them. Warnings gathered before a failure stay in the outcome.
 */
#include "config_check.hpp"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string_view>

namespace stand_in {
namespace {

using Json = nlohmann::ordered_json;
using Fields = std::set<std::string_view>;

// Like the other sets here, this lists the accepted keys, matched exactly and case-sensitively; a
// key missing from its set is fatal. "ntp", "certificate", "endpoints", "services" and
// "experimental" are accepted by name alone, as check_all never descends into them.
const Fields kRoot = {"log", "dns", "ntp", "certificate", "endpoints", "inbounds",
                      "outbounds", "route", "services", "experimental"};
const Fields kLog = {"disabled", "level", "output", "timestamp"};
const Fields kDns = {"servers", "rules", "final", "strategy", "disable_cache", "disable_expire",
                     "independent_cache", "cache_capacity", "reverse_mapping", "client_subnet", "fakeip"};
// Kept apart because vless outbounds, direct outbounds and typed DNS servers all accept these on
// top of their own fields. A name added here becomes valid in all three.
const Fields kDial = {"detour", "bind_interface", "inet4_bind_address", "inet6_bind_address", "routing_mark",
                      "reuse_addr", "connect_timeout", "tcp_fast_open", "tcp_multi_path", "udp_fragment",
                      "domain_resolver", "network_strategy", "network_type", "fallback_network_type",
                      "fallback_delay", "domain_strategy"};
// "type" is left out on purpose: its absence is what makes check_dns choose this set.
const Fields kLegacyDnsServer = {"tag", "address", "address_resolver", "address_strategy", "strategy", "detour",
                                 "client_subnet"};
// Checked without kDial, so the dial fields accepted on a tun inbound, such as "detour", are
// repeated here.
const Fields kTun = {"type", "tag", "interface_name", "mtu", "address", "auto_route", "iproute2_table_index",
                     "iproute2_rule_index", "auto_redirect", "auto_redirect_input_mark", "auto_redirect_output_mark",
                     "loopback_address", "strict_route", "route_address", "route_exclude_address",
                     "route_address_set", "route_exclude_address_set", "include_interface", "exclude_interface",
                     "include_uid", "include_uid_range", "exclude_uid", "exclude_uid_range", "include_android_user",
                     "include_package", "exclude_package", "udp_timeout", "stack", "platform",
                     "endpoint_independent_nat", "gso", "sniff", "sniff_override_destination", "sniff_timeout",
                     "domain_strategy", "udp_disable_domain_unmapping", "detour"};
// "multiplex" and "transport" are accepted by name only; of the nested objects, check_vless looks
// into "tls" alone.
const Fields kVless = {"type", "tag", "server", "server_port", "uuid", "flow", "network", "tls", "packet_encoding",
                       "multiplex", "transport"};
const Fields kDirect = {"type", "tag", "override_address", "override_port", "proxy_protocol"};
const Fields kTls = {"enabled", "disable_sni", "server_name", "insecure", "alpn", "min_version", "max_version",
                     "cipher_suites", "curve_preferences", "certificate", "certificate_path",
                     "certificate_public_key_sha256", "client_certificate", "client_certificate_path", "client_key",
                     "client_key_path", "fragment", "fragment_fallback_delay", "record_fragment", "ech", "utls",
                     "reality"};
const Fields kUtls = {"enabled", "fingerprint"};
const Fields kReality = {"enabled", "public_key", "short_id"};
const Fields kRoute = {"rules", "rule_set", "final", "auto_detect_interface", "override_android_vpn",
                       "default_interface", "default_mark", "default_domain_resolver", "default_network_strategy",
                       "default_network_type", "default_fallback_network_type", "default_fallback_delay",
                       "find_process"};
const Fields kRuleActions = {"route", "route-options", "direct", "reject", "hijack-dns", "sniff", "resolve"};
// Fields of each typed DNS server besides "type", "tag" and the dial fields.
const std::initializer_list<std::pair<std::string_view, Fields>> kDnsServerTypes = {
    {"local", {"prefer_go"}},
    {"udp", {"server", "server_port"}},
    {"tcp", {"server", "server_port"}},
    {"tls", {"server", "server_port", "tls"}},
    {"quic", {"server", "server_port", "tls"}},
    {"https", {"server", "server_port", "path", "headers", "tls"}},
    {"h3", {"server", "server_port", "path", "headers", "tls"}},
    {"dhcp", {"interface"}},
    {"hosts", {"path", "predefined"}},
    {"fakeip", {"inet4_range", "inet6_range"}},
    {"resolved", {"service", "accept_default_resolvers"}},
    {"tailscale", {"endpoint", "accept_default_resolvers"}},
};

// The text of the FATAL line, when a check fails.
using Fatal = std::optional<std::string>;

// Builds decode errors that share one prefix naming the config file. Failures of the start phase
// are composed by the route and detour checks without this prefix.
class Checker {
 public:
  explicit Checker(const std::string& config_path) : decode_prefix_("decode config at " + config_path + ": ") {}

  // Passes when each key of the object is in at least one of the allowed sets, so callers combine
  // sets instead of merging them. The sets come as pointers because an initializer_list of Fields
  // would copy them. Only names are tested, not value types. The first unknown key in document
  // order is reported, since ordered_json keeps insertion order.
  Fatal fields(const Json& object, const std::string& path, std::initializer_list<const Fields*> allowed) const {
    if (!object.is_object()) return decode_error(path, "json: cannot unmarshal into object");
    for (const auto& member : object.items()) {
      const bool known = std::any_of(allowed.begin(), allowed.end(),
                                     [&](const Fields* set) { return set->contains(member.key()); });
      if (!known) return decode_error(join(path, member.key()), "json: unknown field \"" + member.key() + "\"");
    }
    return std::nullopt;
  }

  // An empty path stands for the document root and drops the path part. With config path c.json,
  // an unknown key "x" under "dns" gives: decode config at c.json: dns.x: json: unknown field "x".
  Fatal decode_error(const std::string& path, const std::string& what) const {
    return decode_prefix_ + (path.empty() ? "" : path + ": ") + what;
  }

  // No leading dot at the root: ("", "log") gives "log", and ("dns", "final") gives "dns.final".
  static std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

 private:
  std::string decode_prefix_;
};

// A missing key and a value that is not a string both come back as "", so a caller that must tell
// them apart asks member first.
std::string text(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The pointer refers into the given object and is valid only while that object lives unchanged. A
// key whose value is JSON null counts as present; nullptr means the key is absent or the value is
// no object.
const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// Indexes are zero-based: ("dns.servers", 2) gives "dns.servers[2]".
std::string indexed(const char* path, std::size_t index) { return std::string(path) + "[" + std::to_string(index) + "]"; }

// Decides per server between the legacy and the typed form by the presence of "type". A pass also
// guarantees that "servers", if present, is an array of objects, which check_detours builds on.
Fatal check_dns(const Checker& check, const Json& dns, CheckOutcome& outcome) {
  if (Fatal fatal = check.fields(dns, "dns", {&kDns})) return fatal;
  const Json* servers = member(dns, "servers");
  if (servers == nullptr) return std::nullopt;
  if (!servers->is_array()) return check.decode_error("dns.servers", "json: cannot unmarshal into array");
  // Limits the deprecation warning to one per document, however many legacy servers it lists.
  bool warned = false;
  for (std::size_t i = 0; i < servers->size(); ++i) {
    const Json& server = (*servers)[i];
    const std::string path = indexed("dns.servers", i);
    // An entry that is no object takes this branch too, so that fields reports it with the entry's
    // path.
    if (!server.is_object() || member(server, "type") == nullptr) {
      if (Fatal fatal = check.fields(server, path, {&kLegacyDnsServer})) return fatal;
      if (!warned)
        outcome.warnings.push_back(
            "legacy DNS servers is deprecated in sing-box 1.12.0 and will be removed in sing-box 1.14.0, "
            "checkout documentation for migration.");
      warned = true;
      continue;
    }
    // A "type" that is present but not a string becomes "", matches no table entry and ends as an
    // unknown transport type.
    const std::string type = text(server, "type");
    const auto kind = std::find_if(kDnsServerTypes.begin(), kDnsServerTypes.end(),
                                   [&](const auto& entry) { return entry.first == type; });
    if (kind == kDnsServerTypes.end()) return check.decode_error(path + ".type", "unknown transport type: " + type);
    static const Fields kTyped = {"type", "tag"};
    // The type's own fields join the common ones, so "server" passes for "udp" but is an unknown
    // field for "local".
    if (Fatal fatal = check.fields(server, path, {&kTyped, &kDial, &kind->second})) return fatal;
  }
  return std::nullopt;
}

Fatal check_inbounds(const Checker& check, const Json& inbounds) {
  if (!inbounds.is_array()) return check.decode_error("inbounds", "json: cannot unmarshal into array");
  for (std::size_t i = 0; i < inbounds.size(); ++i) {
    const Json& inbound = inbounds[i];
    if (!inbound.is_object()) return check.decode_error(indexed("inbounds", i), "json: cannot unmarshal into object");
    // Inbounds of other types, or with no type, pass with their fields unchecked.
    if (text(inbound, "type") != "tun") continue;
    if (Fatal fatal = check.fields(inbound, indexed("inbounds", i), {&kTun})) return fatal;
  }
  return std::nullopt;
}

// Outbound tags, and which of them are direct outbounds with nothing set.
struct Outbounds {
  // Filled for outbounds that passed their check. Duplicate tags collapse into one entry, and an
  // outbound without a tag is entered as "".
  std::set<std::string> tags;
  std::set<std::string> empty_direct;
};

// Goes from the outside in: the outbound, then "tls", then "utls" and "reality" inside it. Each
// nested object is optional.
Fatal check_vless(const Checker& check, const Json& outbound, const std::string& path) {
  if (Fatal fatal = check.fields(outbound, path, {&kVless, &kDial})) return fatal;
  const Json* tls = member(outbound, "tls");
  if (tls == nullptr) return std::nullopt;
  if (Fatal fatal = check.fields(*tls, path + ".tls", {&kTls})) return fatal;
  if (const Json* utls = member(*tls, "utls"))
    if (Fatal fatal = check.fields(*utls, path + ".tls.utls", {&kUtls})) return fatal;
  if (const Json* reality = member(*tls, "reality"))
    if (Fatal fatal = check.fields(*reality, path + ".tls.reality", {&kReality})) return fatal;
  return std::nullopt;
}

// Besides checking, fills found for the later passes. On a fatal return found is incomplete, and
// check_all stops without using it.
Fatal check_outbounds(const Checker& check, const Json& outbounds, Outbounds& found, CheckOutcome& outcome) {
  if (!outbounds.is_array()) return check.decode_error("outbounds", "json: cannot unmarshal into array");
  for (std::size_t i = 0; i < outbounds.size(); ++i) {
    const Json& outbound = outbounds[i];
    const std::string path = indexed("outbounds", i);
    if (!outbound.is_object()) return check.decode_error(path, "json: cannot unmarshal into object");
    const std::string type = text(outbound, "type");
    Fatal fatal;
    if (type == "dns") {
      fatal = check.decode_error(path, "unknown outbound type: dns");
    } else if (type == "vless") {
      fatal = check_vless(check, outbound, path);
    } else if (type == "direct") {
      fatal = check.fields(outbound, path, {&kDirect, &kDial});
      // Counts members: {"type": "direct", "tag": "out"} has two and is recorded, while adding
      // "bind_interface" makes three and keeps it out.
      if (outbound.size() <= 2) found.empty_direct.insert(text(outbound, "tag"));
    } else if (type == "block") {
      static const Fields kBlock = {"type", "tag"};
      fatal = check.fields(outbound, path, {&kBlock});
      // Added once for each block outbound, unlike the legacy DNS warning.
      outcome.warnings.push_back(
          "block outbound is deprecated in sing-box 1.11.0 and will be removed in sing-box 1.13.0, "
          "checkout documentation for migration.");
    } else if (type.empty()) {
      fatal = check.decode_error(path, "missing outbound type");
    }
    // A type not named in the chain above arrives here with no fatal set: its fields go unchecked,
    // but its tag still becomes a valid route target.
    if (fatal) return fatal;
    found.tags.insert(text(outbound, "tag"));
  }
  return std::nullopt;
}

// Needs the finished outbound tags. Rules are taken in order, so an unknown outbound in rule 0 is
// reported before a malformed rule 1. Apart from "action" and "outbound", rule fields are not
// checked.
Fatal check_route(const Checker& check, const Json& route, const Outbounds& outbounds) {
  if (Fatal fatal = check.fields(route, "route", {&kRoute})) return fatal;
  const auto missing_outbound = [&](const std::string& tag) -> Fatal {
    if (outbounds.tags.contains(tag)) return std::nullopt;
    return "start service: initialize router: outbound not found: " + tag;
  };
  if (const Json* final_outbound = member(route, "final"); final_outbound && final_outbound->is_string())
    if (Fatal fatal = missing_outbound(final_outbound->get<std::string>())) return fatal;
  const Json* rules = member(route, "rules");
  if (rules == nullptr) return std::nullopt;
  if (!rules->is_array()) return check.decode_error("route.rules", "json: cannot unmarshal into array");
  for (std::size_t i = 0; i < rules->size(); ++i) {
    const Json& rule = (*rules)[i];
    const std::string path = indexed("route.rules", i);
    if (!rule.is_object()) return check.decode_error(path, "json: cannot unmarshal into object");
    // A rule without "action" counts as "route" and so needs an outbound. One whose action is not
    // a string becomes "" and is rejected as unknown.
    const std::string action = member(rule, "action") ? text(rule, "action") : "route";
    if (!kRuleActions.contains(action)) return check.decode_error(path + ".action", "unknown rule action: " + action);
    // Only "route" rules need an outbound; for the other accepted actions the check ends here.
    if (action != "route") continue;
    if (member(rule, "outbound") == nullptr) return check.decode_error(path, "missing outbound");
    if (Fatal fatal = missing_outbound(text(rule, "outbound"))) return fatal;
  }
  return std::nullopt;
}

// Runs after check_dns, which has established that "servers" is an array. A detour naming a tag
// that no outbound has is not reported here.
Fatal check_detours(const Json& dns, const Outbounds& outbounds) {
  const Json* servers = member(dns, "servers");
  if (servers == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < servers->size(); ++i) {
    const Json& server = (*servers)[i];
    if (member(server, "detour") && outbounds.empty_direct.contains(text(server, "detour")))
      return "start service: initialize DNS server[" + std::to_string(i) +
             "]: detour to an empty direct outbound makes no sense";
  }
  return std::nullopt;
}

// The order of the sections decides which failure is reported when a document has several. Absent
// sections are skipped.
Fatal check_all(const Checker& check, const Json& config, CheckOutcome& outcome) {
  if (Fatal fatal = check.fields(config, "", {&kRoot})) return fatal;
  if (const Json* log = member(config, "log"))
    if (Fatal fatal = check.fields(*log, "log", {&kLog})) return fatal;
  const Json* dns = member(config, "dns");
  if (dns != nullptr)
    if (Fatal fatal = check_dns(check, *dns, outcome)) return fatal;
  if (const Json* inbounds = member(config, "inbounds"))
    if (Fatal fatal = check_inbounds(check, *inbounds)) return fatal;
  Outbounds outbounds;
  if (const Json* list = member(config, "outbounds"))
    if (Fatal fatal = check_outbounds(check, *list, outbounds, outcome)) return fatal;
  // Without outbounds sing-box routes everything through a default direct one.
  if (outbounds.tags.empty()) outbounds.tags.insert("direct");
  if (const Json* route = member(config, "route"))
    if (Fatal fatal = check_route(check, *route, outbounds)) return fatal;
  if (dns != nullptr) return check_detours(*dns, outbounds);
  return std::nullopt;
}

}  // namespace

// check_all adds only warnings through its reference to the outcome; the fatal text comes back as
// the return value and is stored here, with nullopt meaning that the checks passed.
CheckOutcome check_config(const Json& config, const std::string& config_path) {
  CheckOutcome outcome;
  outcome.fatal = check_all(Checker(config_path), config, outcome);
  return outcome;
}

}  // namespace stand_in
