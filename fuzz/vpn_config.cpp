// A VpnConfig as the page sends it (JSON object or array), decoded as connect_vpn decodes it,
// and the local sing-box document built from it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ipc/call_args.hpp"
#include "ipc/decode.hpp"
#include "property.hpp"
#include "vpn/local_config.hpp"

namespace {

using korven::Json;
using korven::fuzz::require;

// The seven values of the record as JSON, whichever form the text used.
const Json* field(const Json& value, std::size_t index, const char* name) {
  if (value.is_array()) return &value[index];
  return &value.at(name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto args = korven::ipc::parse_call_args(input);
  if (!args) return 0;
  auto config = korven::ipc::decode_vpn_config(*args);
  if (!config) {
    const std::string& text = config.error();
    require(text.starts_with("invalid type: ") || text.starts_with("invalid value: ") ||
                text.starts_with("invalid length ") || text.starts_with("missing field `") ||
                text.starts_with("duplicate field `"),
            "a refused record says why in the reader's words");
    return 0;
  }

  // Accepted: every field is what the JSON held.
  const Json& value = args->value;
  require(*field(value, 1, "server") == config->server && *field(value, 3, "uuid") == config->uuid &&
              *field(value, 4, "public_key") == config->public_key &&
              *field(value, 5, "short_id") == config->short_id && *field(value, 6, "sni") == config->sni &&
              *field(value, 0, "vless_link") == config->vless_link,
          "decoded texts are the JSON strings");
  require(*field(value, 2, "port") == config->port, "the decoded port is the JSON integer");

  const std::string document = korven::vpn::build_local_config(*config);
  const Json parsed = Json::parse(document, nullptr, false);
  require(!parsed.is_discarded() && parsed.is_object(), "the local document is a JSON object");
  require(parsed.dump() == document, "the local document is compact JSON");
  require(korven::fuzz::is_utf8(document), "the local document is UTF-8");
  const Json& outbound = parsed.at("outbounds").at(0);
  require(outbound.at("server") == config->server && outbound.at("server_port") == config->port &&
              outbound.at("uuid") == config->uuid && outbound.at("tls").at("server_name") == config->sni &&
              outbound.at("tls").at("reality").at("public_key") == config->public_key &&
              outbound.at("tls").at("reality").at("short_id") == config->short_id,
          "the record's six values land in the VLESS outbound");

  // vless_link plays no part, and equal records give identical bytes.
  korven::vpn::VpnConfig other = *config;
  other.vless_link = "vless://other";
  require(korven::vpn::build_local_config(other) == document, "vless_link does not change the document");
  return 0;
}
