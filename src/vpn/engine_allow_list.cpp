/*
 * Checks a sing-box configuration against fixed tables and returns either the parsed document
 * serialized anew or the first reason to refuse it. vet_engine_document limits size and nesting,
 * parses the text, then takes each top-level section through its own check, if it has one, and
 * after that through walk or check_dns, which apply the rules on member names and file paths at
 * every depth. Member names are compared in folded form, type values exactly as written. The
 * checks share nothing but the constant tables.
 */
#include "vpn/engine_allow_list.hpp"

#include <algorithm>
#include <set>
#include <span>

#include "json.hpp"

namespace korven::vpn {
namespace {

// ---- the table: what a KORVEN engine may use, and why the rest is refused

struct Refused {
  std::string_view name;
  // Follows the member's name in the message, so it reads as a predicate: "services opens a
  // listening service".
  std::string_view reason;
};

constexpr std::string_view kRunsProgram = "runs a program";
constexpr std::string_view kListens = "opens a listening service";
constexpr std::string_view kRemoteControl = "opens a remote-control service";

// The document's own sections.
constexpr std::string_view kSections[] = {"log",       "dns",       "ntp",   "certificate", "inbounds",
                                          "outbounds", "endpoints", "route", "experimental"};
// Such a section would fail as unlisted anyway; this table is looked up first and only gives it a
// more exact reason.
constexpr Refused kRefusedSections[] = {{"services", kListens}};
// The tunnel is the only way in.
constexpr std::string_view kInboundTypes[] = {"tun"};
constexpr std::string_view kOutboundTypes[] = {
    "direct",      "block", "dns",       "selector", "urltest",  "socks",     "http",   "vless",     "vmess", "trojan",
    "shadowsocks", "naive", "shadowtls", "tuic",     "hysteria", "hysteria2", "anytls", "wireguard", "ssh"};
constexpr Refused kRefusedOutboundTypes[] = {{"tor", kRunsProgram}};
constexpr std::string_view kEndpointTypes[] = {"wireguard"};
constexpr Refused kRefusedEndpointTypes[] = {{"tailscale", kListens}};
// Servers without a type are the older form ("address"), which names no file.
constexpr std::string_view kDnsServerTypes[] = {"local", "hosts", "tcp", "udp",  "tls",
                                                "quic",  "https", "h3",  "dhcp", "fakeip"};
// DNS servers whose "path" is the path of a URL, not a file.
constexpr std::string_view kDnsServersWithUrlPaths[] = {"https", "h3"};
constexpr std::string_view kExperimental[] = {"cache_file"};
constexpr Refused kRefusedExperimental[] = {
    {"clash_api", kRemoteControl}, {"v2ray_api", kRemoteControl}, {"debug", kListens}};
// Refused wherever they appear.
constexpr Refused kRefusedMembers[] = {{"executable_path", kRunsProgram},
                                       {"external_controller", kRemoteControl},
                                       {"external_ui", kRemoteControl},
                                       {"write_to_system", "sets the system clock"}};
// Members naming files or folders: only a plain name, inside the engine's own folder, or absent.
constexpr std::string_view kPathSuffixes[] = {"_path", "_directory"};
constexpr std::string_view kPathMember = "path";       // a file, except in a transport or a DoH server
constexpr std::string_view kUrlPathsIn = "transport";  // ws, http and httpupgrade transports: URL paths
constexpr std::string_view kLogFile = "output";        // log.output
// Deeper than any document sing-box documents; keeps every step below on a small stack.
constexpr int kMaxDepth = 64;

// ---- the check

// How sing-box matches a member name: without regard to case, where the Kelvin sign is a "k" and
// the long s an "s".
std::string folded(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The Kelvin sign is three bytes in UTF-8 and the long s two: i moves over the extra bytes
    // here and the loop's own step covers the last. "outbound" followed by a long s thus folds to
    // "outbounds". Near the end substr returns fewer bytes, so the comparison fails instead of
    // reading past the name.
    if (name.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      i += 2;
    } else if (name.substr(i, 2) == "\xC5\xBF") {
      out += 's';
      i += 1;
    } else {
      const char c = name[i];
      out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return out;
}

bool listed(std::span<const std::string_view> table, std::string_view name) {
  return std::ranges::find(table, name) != table.end();
}

const Refused* refused(std::span<const Refused> table, std::string_view name) {
  const auto it = std::ranges::find(table, name, &Refused::name);
  return it == table.end() ? nullptr : &*it;
}

std::unexpected<std::string> refuse(const std::string& member, std::string_view why) {
  // Gives texts such as: outbounds[2].type "tor" runs a program, after the common prefix.
  return failure(std::string(kRefusedDocumentText) + member + " " + std::string(why));
}

// Invalid UTF-8 is replaced so that dump cannot throw over it while an error text is being made.
std::string quoted(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A member of `object` by its folded name.
const Json* member(const Json& object, std::string_view name) {
  // The first match wins; a second spelling, such as "Type" beside "type", is refused by walk or
  // check_dns. Callers test for an object first, since items() on an array would give indices as
  // names.
  for (const auto& [key, value] : object.items())
    if (folded(key) == name) return &value;
  return nullptr;
}

// A plain file name: resolved in the engine's folder, its working folder.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

Result<void> check_path(const std::string& member_name, const Json& value) {
  const auto check_one = [&](const std::string& name, const Json& item) -> Result<void> {
    if (!item.is_string() || !plain_name(item.get_ref<const std::string&>()))
      return refuse(name + " " + quoted(item), "names a file outside the engine's folder");
    return {};
  };
  // Null counts as absent. A list is checked item by item: ["a.pem", "/etc/b.pem"] is refused at
  // index 1.
  if (value.is_null()) return {};
  if (!value.is_array()) return check_one(member_name, value);
  for (std::size_t i = 0; i < value.size(); ++i)
    if (auto ok = check_one(member_name + "[" + std::to_string(i) + "]", value[i]); !ok) return ok;
  return {};
}

bool path_valued(std::string_view name) {
  // The suffixes include the underscore, so "certificate_path" matches and a bare "path" does not;
  // walk tests that one itself, as its meaning depends on where it stands.
  return std::ranges::any_of(kPathSuffixes, [&](std::string_view suffix) { return name.ends_with(suffix); });
}

// The rules that hold everywhere: refused members, names that appear twice, files.
// `url_paths`: "path" here is the path of a URL.
Result<void> walk(const Json& value, const std::string& name, bool url_paths) {
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto ok = walk(value[i], name + "[" + std::to_string(i) + "]", url_paths); !ok) return ok;
    return {};
  }
  if (!value.is_object()) return {};
  std::set<std::string> seen;
  for (const auto& [key, child] : value.items()) {
    const std::string child_name = name.empty() ? key : name + "." + key;
    const std::string key_folded = folded(key);
    // The parser keeps one value for a name repeated exactly, so this finds spellings that fold to
    // the same name: "Path" beside "path".
    if (!seen.insert(key_folded).second) return refuse(child_name, "appears twice");
    // Comes before the path test, so "executable_path" is refused even when its value is a plain
    // name.
    if (const Refused* why = refused(kRefusedMembers, key_folded)) return refuse(child_name, why->reason);
    if (path_valued(key_folded) || (key_folded == kPathMember && !url_paths))
      if (auto ok = check_path(child_name, child); !ok) return ok;
    // The flag is passed down and stays set for everything below a transport; names with a path
    // suffix are still checked there.
    if (auto ok = walk(child, child_name, url_paths || key_folded == kUrlPathsIn); !ok) return ok;
  }
  return {};
}

// Each entry of a list section has a type from `allowed`; `refused_types` say why others go.
Result<void> check_typed_list(const Json& list, const std::string& name, std::span<const std::string_view> allowed,
                              std::span<const Refused> refused_types, std::string_view otherwise) {
  if (!list.is_array()) return refuse(name, "is not a list");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string entry = name + "[" + std::to_string(i) + "]";
    if (!list[i].is_object()) return refuse(entry, "is not an object");
    const Json* type = member(list[i], "type");
    if (type == nullptr || !type->is_string()) return refuse(entry + ".type", "is missing");
    const std::string& kind = type->get_ref<const std::string&>();
    // Types are not folded: "TUN" is not "tun" and is refused.
    if (listed(allowed, kind)) continue;
    const Refused* why = refused(refused_types, kind);
    return refuse(entry + ".type " + quoted(*type), why != nullptr ? why->reason : otherwise);
  }
  return {};
}

Result<void> check_dns(const Json& dns) {
  const Json* servers = dns.is_object() ? member(dns, "servers") : nullptr;
  if (servers == nullptr) return walk(dns, "dns", false);
  if (!servers->is_array()) return refuse("dns.servers", "is not a list");
  std::set<std::string> seen;
  for (const auto& [key, child] : dns.items()) {
    if (!seen.insert(folded(key)).second) return refuse("dns." + key, "appears twice");
    // Compared by address, since servers points into this same object. Its entries are checked one
    // by one below, because the meaning of "path" depends on their type.
    if (&child == servers) continue;
    // The member is wrapped in an object of its own so that walk sees its name and applies the
    // name rules to it too.
    if (auto ok = walk(Json::object({{key, child}}), "dns", false); !ok) return ok;
  }
  for (std::size_t i = 0; i < servers->size(); ++i) {
    const Json& server = (*servers)[i];
    const std::string name = "dns.servers[" + std::to_string(i) + "]";
    const Json* type = server.is_object() ? member(server, "type") : nullptr;
    bool url_paths = false;
    if (type != nullptr) {
      if (!type->is_string() || !listed(kDnsServerTypes, type->get_ref<const std::string&>()))
        return refuse(name + ".type " + quoted(*type), "is not a DNS server a KORVEN engine may use");
      // An "https" server with the path "/dns-query" passes, while the same path in a "hosts"
      // server is refused as a file.
      url_paths = listed(kDnsServersWithUrlPaths, type->get_ref<const std::string&>());
    }
    if (auto ok = walk(server, name, url_paths); !ok) return ok;
  }
  return {};
}

Result<void> check_experimental(const Json& experimental) {
  if (!experimental.is_object()) return refuse("experimental", "is not an object");
  for (const auto& [key, child] : experimental.items()) {
    const std::string name = "experimental." + key;
    const std::string key_folded = folded(key);
    // The name is folded, so "Clash_API" gets the remote-control reason; an unknown member falls
    // through to the general text.
    if (const Refused* why = refused(kRefusedExperimental, key_folded)) return refuse(name, why->reason);
    if (!listed(kExperimental, key_folded)) return refuse(name, "is not something a KORVEN engine may use");
  }
  return {};
}

// Nesting depth, counted before parsing: brackets outside strings.
bool nests_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Steps over the escaped character, so that an escaped quote does not end the string.
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      // With the limit at 64, the 65th bracket open at once refuses the text.
      if (++depth > kMaxDepth) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<std::string> vet_engine_document(std::string_view document) {
  // Size and nesting are limited before parsing, so an oversized or too deeply nested text reaches
  // neither the parser nor the recursive walk.
  if (document.size() > kMaxEngineDocument)
    return failure(std::string(kRefusedDocumentText) + "it is larger than " +
                   std::to_string(kMaxEngineDocument / (1024 * 1024)) + " MiB");
  if (nests_too_deep(document))
    return failure(std::string(kRefusedDocumentText) + "it nests deeper than " + std::to_string(kMaxDepth) + " levels");
  // With exceptions off, bad input gives a discarded value instead of a throw.
  const Json root = Json::parse(document, nullptr, false);
  if (root.is_discarded()) return failure(std::string(kRefusedDocumentText) + "it is not JSON text");
  if (!root.is_object()) return failure(std::string(kRefusedDocumentText) + "it is not a JSON object");

  std::set<std::string> seen;
  for (const auto& [key, section] : root.items()) {
    const std::string key_folded = folded(key);
    if (!seen.insert(key_folded).second) return refuse(key, "appears twice");
    if (const Refused* why = refused(kRefusedSections, key_folded)) return refuse(key, why->reason);
    if (!listed(kSections, key_folded)) return refuse(key, "is not something a KORVEN engine may use");
    // Starts as a success, which sections without a check of their own rely on.
    Result<void> checked;
    if (key_folded == "inbounds")
      checked = check_typed_list(section, key, kInboundTypes, {}, kListens);
    else if (key_folded == "outbounds")
      checked = check_typed_list(section, key, kOutboundTypes, kRefusedOutboundTypes,
                                 "is not an outbound a KORVEN engine may use");
    else if (key_folded == "endpoints")
      checked = check_typed_list(section, key, kEndpointTypes, kRefusedEndpointTypes,
                                 "is not an endpoint a KORVEN engine may use");
    else if (key_folded == "experimental")
      checked = check_experimental(section);
    // Returned here because the next step assigns checked again and would lose this failure.
    if (!checked) return failure(checked.error());
    if (key_folded == "dns")
      checked = check_dns(section);
    else
      checked = walk(section, key, false);
    // "output" has no path suffix, so walk does not treat it as a file: here "box.log" passes and
    // "/var/log/box.log" is refused. Testing checked inside the loop keeps a first failure from
    // being overwritten.
    if (checked && key_folded == "log" && section.is_object())
      for (const auto& [name, value] : section.items())
        if (folded(name) == kLogFile && checked) checked = check_path(key + "." + name, value);
    if (!checked) return failure(checked.error());
  }
  // Written from the parsed tree, so the text holds the values that were checked, without members
  // the parser dropped as exact repeats. The strict handler throws on invalid UTF-8, which the
  // parser has already refused.
  return root.dump(-1, ' ', false, Json::error_handler_t::strict);
}

}  // namespace korven::vpn
