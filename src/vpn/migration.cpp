#include "vpn/migration.hpp"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <vector>

#include "json.hpp"
#include "vpn/json_object.hpp"
#include "vpn/sparse_document.hpp"

namespace korven::vpn {
namespace {

using TagList = std::vector<std::string>;

bool contains(const TagList& tags, const std::string& tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

std::optional<int> port_number(std::string_view text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc{} || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}

// The array under `key` when `parent` is an object holding a non-empty array there.
Json* section_array(Json& parent, std::string_view key) {
  if (!parent.is_object()) return nullptr;
  const auto found = parent.find(key);
  if (found == parent.end() || !found->is_array() || found->empty()) return nullptr;
  return &*found;
}

Json* section_object(Json& parent, std::string_view key) {
  if (!parent.is_object()) return nullptr;
  const auto found = parent.find(key);
  if (found == parent.end() || !found->is_object()) return nullptr;
  return &*found;
}

Json* dns_servers(Json& root) {
  Json* dns = section_object(root, "dns");
  return dns == nullptr ? nullptr : section_array(*dns, "servers");
}

// The address with `prefix` taken off as often as it repeats at the start.
std::string strip_repeated(std::string_view text, std::string_view prefix) {
  while (text.starts_with(prefix)) text.remove_prefix(prefix.size());
  return std::string(text);
}

struct ServerAddress {
  const char* type;
  std::string server;
  int default_port;
  std::optional<int> port;  // written in the address after the host
  std::string path;         // of an https/h3 address, when not the usual /dns-query
};

// "host", "host:port", "[v6]" or "[v6]:port"; a bare IPv6 address (more than one colon) has no
// port. A port that is not a number 1-65535 stays part of the server text.
void split_port(ServerAddress& address) {
  std::string& host = address.server;
  std::string port_text;
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string::npos) return;
    if (close + 1 < host.size()) {
      if (host[close + 1] != ':') return;
      port_text = host.substr(close + 2);
    }
    const std::string inner = host.substr(1, close - 1);
    if (!port_text.empty() && !port_number(port_text)) return;
    host = inner;
  } else {
    const auto colon = host.find(':');
    if (colon == std::string::npos || host.find(':', colon + 1) != std::string::npos) return;
    port_text = host.substr(colon + 1);
    if (!port_number(port_text)) return;
    host.resize(colon);
  }
  if (!port_text.empty()) address.port = port_number(port_text);
}

ServerAddress parse_server_address(const std::string& address) {
  struct Scheme {
    const char* prefix;
    const char* type;
    int default_port;
    bool has_path;
  };
  static constexpr Scheme kSchemes[] = {
      {"https://", "https", 443, true}, {"tls://", "tls", 853, false}, {"tcp://", "tcp", 53, false},
      {"quic://", "quic", 853, false},  {"h3://", "h3", 443, true},    {"udp://", "udp", 53, false},
  };
  ServerAddress parsed{"udp", address, 53, std::nullopt, {}};
  for (const Scheme& scheme : kSchemes) {
    if (!address.starts_with(scheme.prefix)) continue;
    std::string rest = strip_repeated(address, scheme.prefix);
    const auto slash = rest.find('/');
    std::string path = slash == std::string::npos ? "" : rest.substr(slash);
    rest.resize(std::min(slash, rest.size()));
    path.resize(std::min(path.find_first_of("?#"), path.size()));
    parsed = {scheme.type, rest, scheme.default_port, std::nullopt, {}};
    if (scheme.has_path && !path.empty() && path != "/dns-query") parsed.path = path;
    break;
  }
  split_port(parsed);
  return parsed;
}

// Marks a remote server that had no detour: the legacy form dialed it through the default
// outbound (the route's final, else the first outbound), a typed server without detour dials
// directly, outside the tunnel. The mark is replaced by that detour once the outbounds are known.
constexpr std::string_view kDefaultDialer = "_default_dialer_";

// What the legacy servers carried that the typed ones say elsewhere: the answer of each dropped
// rcode:// server, and each server's own query strategy and client subnet, which go to the DNS
// rules that route to it (where sing-box applies them for legacy servers as well).
struct LegacyServerFacts {
  std::map<std::string, std::string> rcode_by_tag;
  std::map<std::string, Json> strategy_by_tag;
  std::map<std::string, Json> client_subnet_by_tag;
};

std::optional<std::string> rcode_name(std::string_view answer) {
  static constexpr std::pair<std::string_view, const char*> kNames[] = {
      {"success", "NOERROR"},     {"format_error", "FORMERR"},   {"server_failure", "SERVFAIL"},
      {"name_error", "NXDOMAIN"}, {"not_implemented", "NOTIMP"}, {"refused", "REFUSED"},
  };
  for (const auto& [legacy, name] : kNames)
    if (answer == legacy) return name;
  return std::nullopt;
}

// The per-server query options legacy servers had, taken off (typed servers refuse them).
void take_query_options(Json& server, LegacyServerFacts& facts) {
  const std::string tag = text_of(server, "tag");
  if (auto strategy = remove_key(server, "strategy")) facts.strategy_by_tag.emplace(tag, std::move(*strategy));
  if (auto subnet = remove_key(server, "client_subnet")) facts.client_subnet_by_tag.emplace(tag, std::move(*subnet));
}

// One legacy server written as an address URL becomes a typed server.
void migrate_dns_server(Json& server, const Json* fakeip, LegacyServerFacts& facts) {
  const auto address_value = server.find("address");
  const std::string address = address_value->is_string() ? address_value->get<std::string>() : "8.8.8.8";

  if (address.starts_with("dhcp://")) {
    remove_key(server, "address");
    remove_key(server, "address_resolver");
    set_key(server, "type", "dhcp");
    const std::string interface_name = address.substr(std::string_view("dhcp://").size());
    if (!interface_name.empty() && interface_name != "auto") set_key(server, "interface", interface_name);
    take_query_options(server, facts);
    return;
  }
  if (address.starts_with("rcode://")) {
    remove_key(server, "address");
    remove_key(server, "address_resolver");
    remove_key(server, "detour");
    set_key(server, "_remove_", true);
    if (const auto name = rcode_name(address.substr(std::string_view("rcode://").size())))
      facts.rcode_by_tag.emplace(text_of(server, "tag"), *name);
    return;
  }
  if (address == "local") {
    remove_key(server, "address");
    remove_key(server, "address_resolver");
    set_key(server, "type", "local");
    take_query_options(server, facts);
    return;
  }
  if (address == "fakeip") {
    remove_key(server, "address");
    remove_key(server, "address_resolver");
    remove_key(server, "detour");
    set_key(server, "type", "fakeip");
    for (const char* range : {"inet4_range", "inet6_range"})
      if (fakeip != nullptr && fakeip->contains(range)) set_key(server, range, (*fakeip)[range]);
    take_query_options(server, facts);
    return;
  }

  const ServerAddress parsed = parse_server_address(address);
  const std::optional<Json> resolver = remove_key(server, "address_resolver");
  const std::optional<Json> resolver_strategy = remove_key(server, "address_strategy");
  const std::optional<Json> fallback_delay = remove_key(server, "address_fallback_delay");
  remove_key(server, "address");
  set_key(server, "type", parsed.type);
  set_key(server, "server", parsed.server);
  if (!has_key(server, "server_port")) set_key(server, "server_port", parsed.port.value_or(parsed.default_port));
  if (!parsed.path.empty()) set_key(server, "path", parsed.path);
  if (resolver && resolver->is_string()) {
    if (resolver_strategy && resolver_strategy->is_string())
      set_key(server, "domain_resolver", Json{{"server", *resolver}, {"strategy", *resolver_strategy}});
    else
      set_key(server, "domain_resolver", *resolver);
  }
  if (fallback_delay) set_key(server, "fallback_delay", *fallback_delay);
  take_query_options(server, facts);
  if (!has_key(server, "detour")) set_key(server, kDefaultDialer, true);
}

LegacyServerFacts migrate_dns_servers(Json& root) {
  LegacyServerFacts facts;
  Json* servers = dns_servers(root);
  if (servers == nullptr) return facts;
  Json& dns = root["dns"];
  const Json* fakeip = section_object(dns, "fakeip");
  bool fakeip_moved = false;
  for (Json& server : *servers) {
    if (server.is_object() && has_key(server, "address") && !has_key(server, "type")) {
      fakeip_moved = fakeip_moved || text_of(server, "address") == "fakeip";
      migrate_dns_server(server, fakeip, facts);
    }
  }
  auto& list = servers->get_ref<Json::array_t&>();
  std::erase_if(list, [](const Json& server) {
    if (!server.is_object()) return false;
    const auto flag = server.find("_remove_");
    return flag != server.end() && flag->is_boolean() && flag->get<bool>();
  });
  // The ranges now live in the fakeip server; the old switch would only draw a warning. (Last:
  // removing a key moves the members of "dns", and with them the server list.)
  if (fakeip_moved && fakeip != nullptr) remove_key(dns, "fakeip");
  return facts;
}

// DNS rules that routed to a legacy server: an rcode:// server's answer becomes the rule's
// predefined answer (the ad-block pattern keeps blocking), and the server's own strategy and
// client subnet move onto the rule. Only top-level rules are visited.
void migrate_dns_rules(Json& root, const LegacyServerFacts& facts) {
  Json* dns = section_object(root, "dns");
  Json* rules = dns == nullptr ? nullptr : section_array(*dns, "rules");
  if (rules == nullptr) return;
  for (Json& rule : *rules) {
    if (!rule.is_object() || !has_key(rule, "server")) continue;
    const std::string action = text_of(rule, "action");
    if (has_key(rule, "action") && action != "route") continue;
    const std::string server = text_of(rule, "server");
    if (const auto rcode = facts.rcode_by_tag.find(server); rcode != facts.rcode_by_tag.end()) {
      remove_key(rule, "server");
      set_key(rule, "action", "predefined");
      set_key(rule, "rcode", rcode->second);
      continue;
    }
    if (const auto strategy = facts.strategy_by_tag.find(server);
        strategy != facts.strategy_by_tag.end() && !has_key(rule, "strategy"))
      set_key(rule, "strategy", strategy->second);
    if (const auto subnet = facts.client_subnet_by_tag.find(server);
        subnet != facts.client_subnet_by_tag.end() && !has_key(rule, "client_subnet"))
      set_key(rule, "client_subnet", subnet->second);
  }
}

struct OutboundTags {
  TagList dns;
  TagList block;
  TagList empty_direct;
};

bool is_bare_direct(const Json& outbound) {
  return std::all_of(outbound.items().begin(), outbound.items().end(),
                     [](const auto& member) { return member.key() == "type" || member.key() == "tag"; });
}

// The action a rule (or the route's final) takes instead of naming a removed outbound.
std::optional<const char*> action_for(const OutboundTags& tags, const std::string& outbound) {
  if (contains(tags.dns, outbound)) return "hijack-dns";
  if (contains(tags.block, outbound)) return "reject";
  return std::nullopt;
}

// Groups (selector, urltest) must not name an outbound that is gone: such members are dropped,
// and a default naming one is removed so the group falls back to its first member. Outbounds are
// read from the text only to be looked at, and put into the tree only when they change.
void drop_group_members(Json& outbounds, const OutboundTags& tags, const SparseDocument& document) {
  const auto removed = [&tags](const Json& member) {
    return member.is_string() && action_for(tags, member.get<std::string>()).has_value();
  };
  const auto names_removed = [&removed](const Json& outbound) {
    const auto members = outbound.find("outbounds");
    const auto fallback = outbound.find("default");
    return (members != outbound.end() && members->is_array() &&
            std::any_of(members->begin(), members->end(), removed)) ||
           (fallback != outbound.end() && removed(*fallback));
  };
  Json scratch;
  for (Json& outbound : outbounds) {
    const Json& seen = document.view(outbound, scratch);
    if (!seen.is_object() || !names_removed(seen)) continue;
    document.expand(outbound);
    if (const auto members = outbound.find("outbounds"); members != outbound.end() && members->is_array())
      std::erase_if(members->get_ref<Json::array_t&>(), removed);
    if (const auto fallback = outbound.find("default"); fallback != outbound.end() && removed(*fallback))
      remove_key(outbound, "default");
  }
}

OutboundTags take_special_outbounds(Json& root, const SparseDocument& document) {
  OutboundTags tags;
  Json* outbounds = section_array(root, "outbounds");
  if (outbounds == nullptr) return tags;
  auto& list = outbounds->get_ref<Json::array_t&>();
  std::vector<bool> special(list.size(), false);
  Json scratch;
  for (std::size_t index = 0; index < list.size(); ++index) {
    const Json& outbound = document.view(list[index], scratch);
    if (!outbound.is_object()) continue;
    const std::string type = text_of(outbound, "type");
    const std::string tag = text_of(outbound, "tag");
    if (type == "dns")
      tags.dns.push_back(tag);
    else if (type == "block")
      tags.block.push_back(tag);
    else if (type == "direct" && is_bare_direct(outbound))
      tags.empty_direct.push_back(tag);
    special[index] = type == "dns" || type == "block";
  }
  // Each element is tested where it stood: removal only moves elements already tested.
  std::erase_if(list, [&](const Json& outbound) { return special[&outbound - list.data()]; });
  drop_group_members(*outbounds, tags, document);
  return tags;
}

// The outbound sing-box uses when nothing names one: the route's final, else the first outbound.
std::optional<Json> default_outbound(Json& root, const SparseDocument& document) {
  Json* outbounds = section_array(root, "outbounds");
  if (outbounds == nullptr) return std::nullopt;
  std::string wanted;
  if (Json* route = section_object(root, "route")) wanted = text_of(*route, "final");
  Json scratch;
  for (const Json& node : *outbounds) {
    const Json& outbound = document.view(node, scratch);
    if (!outbound.is_object()) continue;
    if (wanted.empty() || text_of(outbound, "tag") == wanted) return outbound;
  }
  return std::nullopt;
}

// Remote servers that dialed through the default outbound keep doing so; a bare direct default
// needs no detour (and sing-box refuses one to it).
void keep_default_dialers(Json& root, const TagList& empty_direct, const SparseDocument& document) {
  Json* servers = dns_servers(root);
  if (servers == nullptr) return;
  const std::optional<Json> fallback = default_outbound(root, document);
  std::string detour;
  if (fallback && has_key(*fallback, "tag") && text_of(*fallback, "type") != "block" &&
      text_of(*fallback, "type") != "dns" && !contains(empty_direct, text_of(*fallback, "tag")))
    detour = text_of(*fallback, "tag");
  for (Json& server : *servers) {
    if (!server.is_object() || !has_key(server, kDefaultDialer)) continue;
    remove_key(server, kDefaultDialer);
    if (!detour.empty()) set_key(server, "detour", detour);
  }
}

void drop_empty_direct_detours(Json& root, const TagList& empty_direct) {
  if (empty_direct.empty()) return;
  Json* servers = dns_servers(root);
  if (servers == nullptr) return;
  for (Json& server : *servers)
    if (server.is_object() && has_key(server, "detour") && contains(empty_direct, text_of(server, "detour")))
      remove_key(server, "detour");
}

// The tag the route's default domain resolver names; nothing when it would name no server (no
// DNS section, or an untagged server): sing-box then resolves with its first server, as the
// legacy document did, instead of refusing a resolver that does not exist.
std::optional<std::string> resolver_tag(Json& root) {
  Json* servers = dns_servers(root);
  if (servers == nullptr) return std::nullopt;
  const Json* chosen = nullptr;
  for (const char* wanted : {"local", "udp", "tcp"}) {
    for (const Json& server : *servers) {
      if (server.is_object() && text_of(server, "type") == wanted) {
        chosen = &server;
        break;
      }
    }
    if (chosen != nullptr) break;
  }
  if (chosen == nullptr) chosen = &servers->front();
  if (!chosen->is_object()) return std::nullopt;
  const auto tag = chosen->find("tag");
  if (tag == chosen->end() || !tag->is_string()) return std::nullopt;
  return tag->get<std::string>();
}

void migrate_route(Json& root, const OutboundTags& tags, const std::optional<std::string>& resolver) {
  Json* route = section_object(root, "route");
  if (route == nullptr) return;
  if (Json* rules = section_array(*route, "rules")) {
    for (Json& rule : *rules) {
      // A rule that names no outbound cannot name a special one.
      if (!rule.is_object() || !has_key(rule, "outbound")) continue;
      if (const auto action = action_for(tags, text_of(rule, "outbound"))) {
        remove_key(rule, "outbound");
        set_key(rule, "action", *action);
      }
    }
  }
  // A final naming a removed outbound becomes a last rule without conditions, which matches
  // every connection no rule took.
  if (has_key(*route, "final")) {
    if (const auto action = action_for(tags, text_of(*route, "final"))) {
      remove_key(*route, "final");
      const auto rules = route->find("rules");
      if (rules == route->end() || !rules->is_array()) set_key(*route, "rules", Json::array());
      (*route)["rules"].push_back(Json{{"action", *action}});
    }
  }
  if (resolver && !has_key(*route, "default_domain_resolver")) set_key(*route, "default_domain_resolver", *resolver);
}

// The values of a legacy IPv4/IPv6 key pair as one list, IPv4 first; each may have been one
// text or a list of them (sing-box read both).
Json listed(const std::optional<Json>& v4, const std::optional<Json>& v6) {
  Json list = Json::array();
  for (const auto& removed : {v4, v6}) {
    if (!removed) continue;
    if (removed->is_string())
      list.push_back(*removed);
    else if (removed->is_array())
      for (const Json& element : *removed) list.push_back(element);
  }
  return list;
}

// A pair of legacy list keys (IPv4 and IPv6) folded into one list key.
void merge_route_lists(Json& inbound, std::string_view inet4, std::string_view inet6, std::string_view merged) {
  if (!has_key(inbound, inet4) || has_key(inbound, merged)) return;
  const std::optional<Json> v4 = remove_key(inbound, inet4);
  const std::optional<Json> v6 = remove_key(inbound, inet6);
  Json list = listed(v4, v6);
  if (!list.empty()) set_key(inbound, merged, std::move(list));
}

void migrate_tun_inbound(Json& inbound) {
  if (has_key(inbound, "inet4_address") && !has_key(inbound, "address")) {
    const std::optional<Json> v4 = remove_key(inbound, "inet4_address");
    const std::optional<Json> v6 = remove_key(inbound, "inet6_address");
    set_key(inbound, "address", listed(v4, v6));
  }
  merge_route_lists(inbound, "inet4_route_address", "inet6_route_address", "route_address");
  merge_route_lists(inbound, "inet4_route_exclude_address", "inet6_route_exclude_address", "route_exclude_address");
}

void migrate_tun_inbounds(Json& root) {
  Json* inbounds = section_array(root, "inbounds");
  if (inbounds == nullptr) return;
  for (Json& inbound : *inbounds) {
    if (!inbound.is_object()) continue;
    const auto type = inbound.find("type");
    if (type != inbound.end() && type->is_string() && *type == "tun") migrate_tun_inbound(inbound);
  }
}

bool same_name_ignoring_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// The engine marks its sockets with `mark`, which replaces the document's own (kept in its place)
// and drops it under any other spelling the engine reads as the same name; a "route" that is no
// object is left to the engine's refusal.
void mark_engine_sockets(Json& root, std::uint32_t mark) {
  if (!has_key(root, "route")) set_key(root, "route", Json::object());
  Json* route = section_object(root, "route");
  if (route == nullptr) return;
  std::vector<std::string> spellings;
  for (const auto& [key, value] : route->items())
    if (key != "default_mark" && same_name_ignoring_case(key, "default_mark")) spellings.push_back(key);
  for (const std::string& key : spellings) remove_key(*route, key);
  set_key(*route, "default_mark", mark);
}

// What the rewrite never looks into stays in the text: sections of the root it does not know;
// in "dns" and "route", whatever is inside a server or rule (domain and address lists, mostly);
// each outbound, read from the text when looked at. The inbounds are few and rewritten in place.
bool left_in_text(int depth, std::string_view root_member) {
  if (root_member == "dns" || root_member == "route") return depth >= 4;
  if (root_member == "outbounds") return depth >= 2;
  if (root_member == "inbounds") return false;
  return depth >= 1;
}

}  // namespace

std::string migrate_server_config(std::string_view document, std::optional<std::uint32_t> socket_mark) {
  // A raw NUL never stands in a JSON text; the reader would take it as the end and ignore the rest.
  if (document.find('\0') != std::string_view::npos) return std::string(document);
  std::optional<SparseDocument> read = SparseDocument::read(document, left_in_text);
  if (!read) return std::string(document);
  Json& root = read->root();

  if (root.is_object()) {
    const LegacyServerFacts facts = migrate_dns_servers(root);
    migrate_dns_rules(root, facts);
    const OutboundTags tags = take_special_outbounds(root, *read);
    drop_empty_direct_detours(root, tags.empty_direct);
    keep_default_dialers(root, tags.empty_direct, *read);
    const std::optional<std::string> resolver = resolver_tag(root);
    migrate_route(root, tags, resolver);
    migrate_tun_inbounds(root);
    if (socket_mark) mark_engine_sockets(root, *socket_mark);
  }
  try {
    // The rewrite drops the layout and adds only a few keys: the document's size is a close estimate.
    return read->compact_text(document.size());
  } catch (const Json::exception&) {
    return std::string(document);
  }
}

}  // namespace korven::vpn
