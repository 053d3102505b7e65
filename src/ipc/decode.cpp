/*
 * Checks JSON argument values against the types commands take and copies them out, or returns a
 * text that says what was found and what was expected. text_of and port_of handle single values
 * for the larger decoders, and invalid_type words type errors through describe_value. Decoding
 * stops at the first mismatch, so the order of the checks decides which error the caller gets. No
 * state is kept between calls.
 */
#include "ipc/decode.hpp"

#include <array>
#include <charconv>

namespace korven::ipc {
namespace {

std::unexpected<std::string> invalid_type(const Json& value, std::string_view expected) {
  return failure("invalid type: " + describe_value(value) + ", expected " + std::string(expected));
}

Result<std::string> text_of(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

// Range and type errors are worded apart: 70000 and -1 give "invalid value", while 443.5 or the
// string "443" gives "invalid type".
Result<std::uint16_t> port_of(const Json& value) {
  // Tested before is_number_integer, which is also true for unsigned numbers.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > 65535) return failure("invalid value: integer `" + std::to_string(number) + "`, expected u16");
    return static_cast<std::uint16_t>(number);
  }
  if (value.is_number_integer())  // negative: unsigned numbers are stored as such by the parser
    return failure("invalid value: integer `" + std::to_string(value.get<std::int64_t>()) + "`, expected u16");
  return invalid_type(value, "u16");
}

constexpr std::array<std::string_view, 7> kVpnConfigFields = {"vless_link", "server",   "port", "uuid",
                                                              "public_key", "short_id", "sni"};

// Every pointer in `fields` must be set: the array path fills all seven, and the object path
// rejects missing ones first.
Result<vpn::VpnConfig> vpn_config_of(const std::array<const Json*, 7>& fields) {
  vpn::VpnConfig config;
  // Parallel to kVpnConfigFields; the null at index 2 is the port, which is not text, and keeps
  // the later indexes aligned.
  std::string* texts[] = {&config.vless_link, &config.server,   nullptr,    &config.uuid,
                          &config.public_key, &config.short_id, &config.sni};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i == 2) {
      auto port = port_of(*fields[i]);
      if (!port) return failure(port.error());
      config.port = *port;
      continue;
    }
    auto text = text_of(*fields[i]);
    if (!text) return failure(text.error());
    *texts[i] = std::move(*text);
  }
  return config;
}

}  // namespace

std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Json::value_t::number_float: {
      char buffer[64];
      // The shortest form that reads back as the same double, at most 24 characters, so the buffer
      // suffices.
      auto end = std::to_chars(buffer, buffer + sizeof buffer, value.get<double>()).ptr;
      return "floating point `" + std::string(buffer, end) + "`";
    }
    case Json::value_t::string:
      return "string " + value.dump();
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Result<std::string> decode_text(const CallArgs& value) { return text_of(value.value); }

Result<bool> decode_bool(const CallArgs& value) {
  if (!value.value.is_boolean()) return invalid_type(value.value, "a boolean");
  return value.value.get<bool>();
}

// One value that is not text fails the whole map; an empty object gives an empty list.
Result<HeaderList> decode_text_map(const CallArgs& value) {
  if (!value.value.is_object()) return invalid_type(value.value, "a map");
  HeaderList headers;
  for (const auto& [name, text] : value.value.items()) {
    auto decoded = text_of(text);
    if (!decoded) return failure(decoded.error());
    headers.emplace_back(name, std::move(*decoded));
  }
  return headers;
}

Result<vpn::VpnConfig> decode_vpn_config(const CallArgs& value) {
  // Pointers into `value`, one per slot of kVpnConfigFields; null marks a key not met so far.
  std::array<const Json*, 7> fields{};
  const Json& json = value.value;
  if (json.is_array()) {
    if (json.size() != fields.size())
      return failure("invalid length " + std::to_string(json.size()) + ", expected struct VpnConfig with 7 elements");
    for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = &json[i];
    return vpn_config_of(fields);
  }
  if (!json.is_object()) return invalid_type(json, "struct VpnConfig");
  // Fields are checked in the order the text gave them, as a streaming reader meets them.
  for (const auto& [key, member] : json.items()) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (key != kVpnConfigFields[i]) continue;
      // Asked before the type check, so a repeated key is reported as a duplicate even when its
      // value is also wrong.
      if (value.repeats(key)) return failure("duplicate field `" + key + "`");
      // These results serve only to raise errors in text order; {"port": 70000} fails here on the
      // range, not later on the missing vless_link.
      if (i == 2) {
        if (auto port = port_of(member); !port) return failure(port.error());
      } else if (auto text = text_of(member); !text) {
        return failure(text.error());
      }
      fields[i] = &member;
    }
  }
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == nullptr) return failure("missing field `" + std::string(kVpnConfigFields[i]) + "`");
  return vpn_config_of(fields);
}

}  // namespace korven::ipc
