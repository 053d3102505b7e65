#include "config_check.hpp"

#include <algorithm>
#include <initializer_list>
#include <set>
#include <string_view>

namespace stand_in {
namespace {

using Json = nlohmann::ordered_json;
using Fields = std::set<std::string_view>;

const Fields kRoot = {"log", "dns", "ntp", "certificate", "endpoints", "inbounds",
                      "outbounds", "route", "services", "experimental"};
const Fields kLog = {"disabled", "level", "output", "timestamp"};
const Fields kDns = {"servers", "rules", "final", "strategy", "disable_cache", "disable_expire",
                     "independent_cache", "cache_capacity", "reverse_mapping", "client_subnet", "fakeip"};
const Fields kDial = {"detour", "bind_interface", "inet4_bind_address", "inet6_bind_address", "routing_mark",
                      "reuse_addr", "connect_timeout", "tcp_fast_open", "tcp_multi_path", "udp_fragment",
                      "domain_resolver", "network_strategy", "network_type", "fallback_network_type",
                      "fallback_delay", "domain_strategy"};
const Fields kLegacyDnsServer = {"tag", "address", "address_resolver", "address_strategy", "strategy", "detour",
                                 "client_subnet"};
const Fields kTun = {"type", "tag", "interface_name", "mtu", "address", "auto_route", "iproute2_table_index",
                     "iproute2_rule_index", "auto_redirect", "auto_redirect_input_mark", "auto_redirect_output_mark",
                     "loopback_address", "strict_route", "route_address", "route_exclude_address",
                     "route_address_set", "route_exclude_address_set", "include_interface", "exclude_interface",
                     "include_uid", "include_uid_range", "exclude_uid", "exclude_uid_range", "include_android_user",
                     "include_package", "exclude_package", "udp_timeout", "stack", "platform",
                     "endpoint_independent_nat", "gso", "sniff", "sniff_override_destination", "sniff_timeout",
                     "domain_strategy", "udp_disable_domain_unmapping", "detour"};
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

struct Failure {
  std::string text;
};

class Checker {
 public:
  explicit Checker(std::string config_path) : decode_prefix_("decode config at " + config_path + ": ") {}

  void fields(const Json& object, const std::string& path, std::initializer_list<const Fields*> allowed) {
    if (!object.is_object()) throw Failure{decode_prefix_ + path + ": json: cannot unmarshal into object"};
    for (const auto& member : object.items()) {
      const bool known = std::any_of(allowed.begin(), allowed.end(),
                                     [&](const Fields* set) { return set->contains(member.key()); });
      if (!known)
        throw Failure{decode_prefix_ + join(path, member.key()) + ": json: unknown field \"" + member.key() + "\""};
    }
  }

  [[noreturn]] void decode_error(const std::string& path, const std::string& what) {
    throw Failure{decode_prefix_ + path + ": " + what};
  }

  static std::string join(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
  }

 private:
  std::string decode_prefix_;
};

std::string text(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

void check_dns(Checker& check, const Json& dns, CheckOutcome& outcome) {
  check.fields(dns, "dns", {&kDns});
  const Json* servers = member(dns, "servers");
  if (servers == nullptr) return;
  if (!servers->is_array()) check.decode_error("dns.servers", "json: cannot unmarshal into array");
  bool warned = false;
  for (std::size_t i = 0; i < servers->size(); ++i) {
    const Json& server = (*servers)[i];
    const std::string path = "dns.servers[" + std::to_string(i) + "]";
    if (!server.is_object() || member(server, "type") == nullptr) {
      check.fields(server, path, {&kLegacyDnsServer});
      if (!warned)
        outcome.warnings.push_back(
            "legacy DNS servers is deprecated in sing-box 1.12.0 and will be removed in sing-box 1.14.0, "
            "checkout documentation for migration.");
      warned = true;
      continue;
    }
    const std::string type = text(server, "type");
    const auto kind = std::find_if(kDnsServerTypes.begin(), kDnsServerTypes.end(),
                                   [&](const auto& entry) { return entry.first == type; });
    if (kind == kDnsServerTypes.end()) check.decode_error(path + ".type", "unknown transport type: " + type);
    static const Fields kTyped = {"type", "tag"};
    check.fields(server, path, {&kTyped, &kDial, &kind->second});
  }
}

// Outbound tags, and which of them are direct outbounds with nothing set.
struct Outbounds {
  std::set<std::string> tags;
  std::set<std::string> empty_direct;
};

Outbounds check_outbounds(Checker& check, const Json& outbounds, CheckOutcome& outcome) {
  Outbounds found;
  if (!outbounds.is_array()) check.decode_error("outbounds", "json: cannot unmarshal into array");
  for (std::size_t i = 0; i < outbounds.size(); ++i) {
    const Json& outbound = outbounds[i];
    const std::string path = "outbounds[" + std::to_string(i) + "]";
    if (!outbound.is_object()) check.decode_error(path, "json: cannot unmarshal into object");
    const std::string type = text(outbound, "type");
    if (type == "dns") check.decode_error(path, "unknown outbound type: dns");
    if (type == "vless") {
      check.fields(outbound, path, {&kVless, &kDial});
      if (const Json* tls = member(outbound, "tls")) {
        check.fields(*tls, path + ".tls", {&kTls});
        if (const Json* utls = member(*tls, "utls")) check.fields(*utls, path + ".tls.utls", {&kUtls});
        if (const Json* reality = member(*tls, "reality")) check.fields(*reality, path + ".tls.reality", {&kReality});
      }
    } else if (type == "direct") {
      check.fields(outbound, path, {&kDirect, &kDial});
      if (outbound.size() <= 2) found.empty_direct.insert(text(outbound, "tag"));
    } else if (type == "block") {
      static const Fields kBlock = {"type", "tag"};
      check.fields(outbound, path, {&kBlock});
      outcome.warnings.push_back(
          "block outbound is deprecated in sing-box 1.11.0 and will be removed in sing-box 1.13.0, "
          "checkout documentation for migration.");
    } else if (type.empty()) {
      check.decode_error(path, "missing outbound type");
    }
    found.tags.insert(text(outbound, "tag"));
  }
  return found;
}

void check_route(Checker& check, const Json& route, const Outbounds& outbounds) {
  check.fields(route, "route", {&kRoute});
  const auto require_outbound = [&](const std::string& tag) {
    if (!outbounds.tags.contains(tag))
      throw Failure{"start service: initialize router: outbound not found: " + tag};
  };
  if (const Json* final_outbound = member(route, "final"); final_outbound && final_outbound->is_string())
    require_outbound(final_outbound->get<std::string>());
  const Json* rules = member(route, "rules");
  if (rules == nullptr) return;
  if (!rules->is_array()) check.decode_error("route.rules", "json: cannot unmarshal into array");
  for (std::size_t i = 0; i < rules->size(); ++i) {
    const Json& rule = (*rules)[i];
    const std::string path = "route.rules[" + std::to_string(i) + "]";
    if (!rule.is_object()) check.decode_error(path, "json: cannot unmarshal into object");
    const std::string action = member(rule, "action") ? text(rule, "action") : "route";
    if (!kRuleActions.contains(action)) check.decode_error(path + ".action", "unknown rule action: " + action);
    if (action == "route") {
      if (member(rule, "outbound") == nullptr) check.decode_error(path, "missing outbound");
      require_outbound(text(rule, "outbound"));
    }
  }
}

void check_detours(const Json& dns, const Outbounds& outbounds) {
  const Json* servers = member(dns, "servers");
  if (servers == nullptr) return;
  for (std::size_t i = 0; i < servers->size(); ++i) {
    const Json& server = (*servers)[i];
    if (member(server, "detour") && outbounds.empty_direct.contains(text(server, "detour")))
      throw Failure{"start service: initialize DNS server[" + std::to_string(i) +
                    "]: detour to an empty direct outbound makes no sense"};
  }
}

}  // namespace

CheckOutcome check_config(const Json& config, const std::string& config_path) {
  CheckOutcome outcome;
  Checker check(config_path);
  try {
    check.fields(config, "", {&kRoot});
    if (const Json* log = member(config, "log")) check.fields(*log, "log", {&kLog});
    if (const Json* dns = member(config, "dns")) check_dns(check, *dns, outcome);
    if (const Json* inbounds = member(config, "inbounds")) {
      if (!inbounds->is_array()) check.decode_error("inbounds", "json: cannot unmarshal into array");
      for (std::size_t i = 0; i < inbounds->size(); ++i) {
        const Json& inbound = (*inbounds)[i];
        const std::string path = "inbounds[" + std::to_string(i) + "]";
        if (!inbound.is_object()) check.decode_error(path, "json: cannot unmarshal into object");
        if (text(inbound, "type") == "tun") check.fields(inbound, path, {&kTun});
      }
    }
    Outbounds outbounds;
    if (const Json* list = member(config, "outbounds")) outbounds = check_outbounds(check, *list, outcome);
    // Without outbounds sing-box routes everything through a default direct one.
    if (outbounds.tags.empty()) outbounds.tags.insert("direct");
    if (const Json* route = member(config, "route")) check_route(check, *route, outbounds);
    if (const Json* dns = member(config, "dns")) check_detours(*dns, outbounds);
  } catch (const Failure& failure) {
    outcome.fatal = failure.text;
  }
  return outcome;
}

}  // namespace stand_in
