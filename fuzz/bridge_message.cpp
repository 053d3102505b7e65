// The bridge: the envelope the injected script sends, the page's request inside it, and the
// arguments of every command as the dispatcher decodes them. Commands are not run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ipc/argument_reader.hpp"
#include "ipc/bridge_message.hpp"
#include "ipc/command_table.hpp"
#include "ipc/decode.hpp"
#include "property.hpp"

namespace {

using korven::Json;
using korven::fuzz::require;
namespace ipc = korven::ipc;

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";

// What the command surface's texts promise about a VpnConfig argument, checked from the JSON
// value alone: the seven fields, each once, text fields strings, the port an integer 0..65535.
bool vpn_config_acceptable(const ipc::CallArgs& args) {
  static constexpr std::string_view kFields[] = {"vless_link", "server",   "port", "uuid",
                                                 "public_key", "short_id", "sni"};
  auto field_ok = [](std::size_t i, const Json& v) {
    if (i != 2) return v.is_string();
    // "-0" is a negative number to the reader (as to the page's JSON), not the integer 0.
    return v.is_number_unsigned() && v.get<std::uint64_t>() <= 65535;
  };
  const Json& value = args.value;
  if (value.is_array()) {
    if (value.size() != 7) return false;
    for (std::size_t i = 0; i < 7; ++i)
      if (!field_ok(i, value[i])) return false;
    return true;
  }
  if (!value.is_object()) return false;
  for (std::size_t i = 0; i < 7; ++i) {
    const auto found = value.find(std::string(kFields[i]));
    if (found == value.end() || args.repeats(kFields[i]) || !field_ok(i, *found)) return false;
  }
  return true;
}

bool text_map_acceptable(const Json& value) {
  if (!value.is_object()) return false;
  for (const auto& [name, text] : value.items())
    if (!text.is_string()) return false;
  return true;
}

// Decodes the arguments of `command` in the command table's order, as its run would before
// doing anything, and checks every refusal's text and every acceptance against the promises.
void decode_arguments(const std::string& command, const ipc::CallArgs& args) {
  const ipc::ArgumentReader reader(command, args);
  const std::string prefix = "invalid args `";
  auto refused_well = [&](const std::string& text, std::string_view key) {
    require(text.starts_with(prefix + std::string(key) + "` for command `" + command + "`: "),
            "a refusal names its key and command");
  };
  auto given = [&](std::string_view key) { return args.value.is_object() && args.value.contains(key); };
  auto given_value = [&](std::string_view key) { return args.member(ipc::member_pointer(key)); };

  if (command == "connect_vpn") {
    auto config = reader.required("config", ipc::decode_vpn_config);
    const bool acceptable = given("config") && vpn_config_acceptable(given_value("config"));
    require(config.has_value() == acceptable, "VpnConfig decoding agrees with the command surface's texts");
    if (!config) refused_well(config.error(), "config");
  } else if (command == "connect_vpn_with_config" || command == "open_url_native") {
    const char* key = command == "open_url_native" ? "url" : "singboxConfig";
    auto text = reader.required(key, ipc::decode_text);
    require(text.has_value() == (given(key) && args.value.at(key).is_string()), "a text argument is a JSON string");
    if (!text) refused_well(text.error(), key);
  } else if (command == "fetch_api") {
    for (const char* key : {"method", "url"}) {
      auto text = reader.required(key, ipc::decode_text);
      require(text.has_value() == (given(key) && args.value.at(key).is_string()), "a text argument is a JSON string");
      if (!text) return refused_well(text.error(), key);
    }
    auto headers = reader.optional("headers", ipc::decode_text_map);
    const bool headers_absent = !given("headers") || args.value.at("headers").is_null();
    require(headers.has_value() == (headers_absent || text_map_acceptable(args.value.at("headers"))),
            "headers are a map of texts, missing or null");
    if (!headers) return refused_well(headers.error(), "headers");
    if (*headers) require((*headers)->size() == args.value.at("headers").size(), "every header is kept");
    auto body = reader.optional("body", ipc::decode_text);
    const bool body_absent = !given("body") || args.value.at("body").is_null();
    require(body.has_value() == (body_absent || args.value.at("body").is_string()),
            "a body is a text, missing or null");
  }
}

void check_reply(const Json& id, const ipc::Answer& answer) {
  const std::string text = ipc::reply_text(id, answer);
  const Json reply = Json::parse(text, nullptr, false);
  require(!reply.is_discarded() && reply.is_object(), "a reply is a JSON object");
  require(reply.at("ok") == answer.has_value(), "a reply says whether the call succeeded");
}

void handle_request(std::string_view text) {
  auto request = ipc::parse_request(text);
  if (!request) {
    require(request.error().text.starts_with("malformed request: ") || request.error().text.starts_with("unknown "),
            "a refused request says why");
    check_reply(request.error().id, korven::failure(request.error().text));
    return;
  }
  if (request->kind != ipc::RequestKind::Invoke) return check_reply(request->id, Json(nullptr));
  const ipc::Command* command = ipc::find_command(request->command);
  if (command == nullptr)
    return check_reply(request->id, korven::failure("command " + request->command + " not found"));
  require(command->name == request->command, "commands match by their whole name");
  decode_arguments(request->command, request->args);
  check_reply(request->id, Json(true));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // The parser behind every page message and `korven-cli invoke` agrees with the plain JSON reader.
  auto args = ipc::parse_call_args(input);
  const Json plain = Json::parse(input, nullptr, false);
  if (args) {
    require(!plain.is_discarded(), "the call parser accepts only JSON");
    require(args->value == plain, "the call parser reads the same document as the JSON reader");
    for (const std::string& pointer : args->repeated_members)
      require(args->value.contains(Json::json_pointer(pointer)), "a repeated member exists in the document");
  }

  // An envelope carrying the host's key opens to its request; any other text is a request itself.
  if (auto opened = ipc::open_envelope(input, kKey)) {
    require(plain.is_object() && plain.at("key") == kKey, "only the host's key opens an envelope");
    handle_request(*opened);
  } else {
    handle_request(input);
  }
  return 0;
}
