#include "vpn/migration.hpp"

#include <algorithm>
#include <vector>

#include "json.hpp"
#include "vpn/json_object.hpp"

namespace korven::vpn {
namespace {

using TagList = std::vector<std::string>;

// Deeper documents are not configurations; refusing them keeps parsing and writing them from
// exhausting the stack.
constexpr int kMaxNesting = 128;

bool nesting_within_limit(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

bool contains(const TagList& tags, const std::string& tag) {
  return std::find(tags.begin(), tags.end(), tag) != tags.end();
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

std::string up_to_slash(const std::string& text) { return text.substr(0, text.find('/')); }

struct ServerAddress {
  const char* type;
  std::string server;
  int default_port;
};

ServerAddress parse_server_address(const std::string& address) {
  if (address.starts_with("https://")) return {"https", up_to_slash(strip_repeated(address, "https://")), 443};
  if (address.starts_with("tls://")) return {"tls", strip_repeated(address, "tls://"), 853};
  if (address.starts_with("tcp://")) return {"tcp", strip_repeated(address, "tcp://"), 53};
  if (address.starts_with("quic://")) return {"quic", strip_repeated(address, "quic://"), 853};
  if (address.starts_with("h3://")) return {"h3", up_to_slash(strip_repeated(address, "h3://")), 443};
  return {"udp", address, 53};
}

// One legacy server written as an address URL becomes a typed server.
void migrate_dns_server(Json& server) {
  const auto address_value = server.find("address");
  const std::string address = address_value->is_string() ? address_value->get<std::string>() : "8.8.8.8";

  if (address.starts_with("dhcp://")) {
    remove_key(server, "address");
    remove_key(server, "address_resolver");
    set_key(server, "type", "dhcp");
    const std::string interface_name = address.substr(std::string_view("dhcp://").size());
    if (!interface_name.empty() && interface_name != "auto") set_key(server, "interface", interface_name);
    return;
  }
  if (address.starts_with("rcode://")) {
    remove_key(server, "address");
    remove_key(server, "address_resolver");
    remove_key(server, "detour");
    set_key(server, "_remove_", true);
    return;
  }
  if (address == "local") {
    remove_key(server, "address");
    remove_key(server, "address_resolver");
    set_key(server, "type", "local");
    return;
  }

  const ServerAddress parsed = parse_server_address(address);
  const std::optional<Json> resolver = remove_key(server, "address_resolver");
  remove_key(server, "address");
  set_key(server, "type", parsed.type);
  set_key(server, "server", parsed.server);
  if (!has_key(server, "server_port")) set_key(server, "server_port", parsed.default_port);
  if (resolver && resolver->is_string()) set_key(server, "domain_resolver", *resolver);
}

void migrate_dns_servers(Json& root) {
  Json* servers = dns_servers(root);
  if (servers == nullptr) return;
  for (Json& server : *servers)
    if (server.is_object() && has_key(server, "address") && !has_key(server, "type")) migrate_dns_server(server);
  auto& list = servers->get_ref<Json::array_t&>();
  std::erase_if(list, [](const Json& server) {
    if (!server.is_object()) return false;
    const auto flag = server.find("_remove_");
    return flag != server.end() && flag->is_boolean() && flag->get<bool>();
  });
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

OutboundTags take_special_outbounds(Json& root) {
  OutboundTags tags;
  Json* outbounds = section_array(root, "outbounds");
  if (outbounds == nullptr) return tags;
  for (const Json& outbound : *outbounds) {
    if (!outbound.is_object()) continue;
    const std::string type = text_of(outbound, "type");
    const std::string tag = text_of(outbound, "tag");
    if (type == "dns") tags.dns.push_back(tag);
    else if (type == "block") tags.block.push_back(tag);
    else if (type == "direct" && is_bare_direct(outbound)) tags.empty_direct.push_back(tag);
  }
  std::erase_if(outbounds->get_ref<Json::array_t&>(), [](const Json& outbound) {
    if (!outbound.is_object()) return false;
    const auto type = outbound.find("type");
    return type != outbound.end() && type->is_string() && (*type == "dns" || *type == "block");
  });
  return tags;
}

void drop_empty_direct_detours(Json& root, const TagList& empty_direct) {
  if (empty_direct.empty()) return;
  Json* servers = dns_servers(root);
  if (servers == nullptr) return;
  for (Json& server : *servers)
    if (server.is_object() && has_key(server, "detour") && contains(empty_direct, text_of(server, "detour")))
      remove_key(server, "detour");
}

std::string resolver_tag(Json& root) {
  Json* servers = dns_servers(root);
  if (servers == nullptr) return "google";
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
  if (!chosen->is_object()) return "google";
  const auto tag = chosen->find("tag");
  if (tag == chosen->end() || !tag->is_string()) return "google";
  return tag->get<std::string>();
}

void migrate_route(Json& root, const OutboundTags& tags, const std::string& resolver) {
  Json* route = section_object(root, "route");
  if (route == nullptr) return;
  if (Json* rules = section_array(*route, "rules")) {
    for (Json& rule : *rules) {
      // A rule that names no outbound cannot name a special one.
      if (!rule.is_object() || !has_key(rule, "outbound")) continue;
      const std::string outbound = text_of(rule, "outbound");
      if (contains(tags.dns, outbound)) {
        remove_key(rule, "outbound");
        set_key(rule, "action", "hijack-dns");
      } else if (contains(tags.block, outbound)) {
        remove_key(rule, "outbound");
        set_key(rule, "action", "reject");
      }
    }
  }
  if (!has_key(*route, "default_domain_resolver")) set_key(*route, "default_domain_resolver", resolver);
}

// A pair of legacy list keys (IPv4 and IPv6) folded into one list key.
void merge_route_lists(Json& inbound, std::string_view inet4, std::string_view inet6, std::string_view merged) {
  if (!has_key(inbound, inet4) || has_key(inbound, merged)) return;
  const std::optional<Json> v4 = remove_key(inbound, inet4);
  const std::optional<Json> v6 = remove_key(inbound, inet6);
  Json list = Json::array();
  for (const auto& removed : {v4, v6})
    if (removed && removed->is_array())
      for (const Json& element : *removed) list.push_back(element);
  if (!list.empty()) set_key(inbound, merged, std::move(list));
}

void migrate_tun_inbound(Json& inbound) {
  if (has_key(inbound, "inet4_address") && !has_key(inbound, "address")) {
    const std::optional<Json> v4 = remove_key(inbound, "inet4_address");
    const std::optional<Json> v6 = remove_key(inbound, "inet6_address");
    Json list = Json::array();
    for (const auto& removed : {v4, v6})
      if (removed && removed->is_string()) list.push_back(*removed);
    set_key(inbound, "address", std::move(list));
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

}  // namespace

std::string migrate_server_config(std::string_view document) {
  if (!nesting_within_limit(document)) return std::string(document);
  Json root = Json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (root.is_discarded()) return std::string(document);

  if (root.is_object()) {
    migrate_dns_servers(root);
    const OutboundTags tags = take_special_outbounds(root);
    drop_empty_direct_detours(root, tags.empty_direct);
    const std::string resolver = resolver_tag(root);
    migrate_route(root, tags, resolver);
    migrate_tun_inbounds(root);
  }
  try {
    return root.dump();
  } catch (const Json::exception&) {
    return std::string(document);
  }
}

}  // namespace korven::vpn
