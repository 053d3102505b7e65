/*
 * Carries text between the page and the command code in both directions. An incoming message is
 * first unwrapped by its envelope key, then its inner text is parsed into a request of one of
 * three kinds. A failure in the first step yields nothing, while one in the second yields an error
 * that can be sent back under the request's id. Answers leave as compact JSON, whose string sizes
 * can be computed beforehand without building them.
 */
#include "ipc/bridge_message.hpp"

namespace korven::ipc {
namespace {

std::optional<WindowOperation> window_operation(std::string_view name) {
  if (name == "minimize") return WindowOperation::Minimize;
  if (name == "hide") return WindowOperation::Hide;
  if (name == "drag") return WindowOperation::Drag;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> open_envelope(std::string_view envelope, std::string_view key) {
  // With exceptions off, malformed text gives a discarded value, which the object test below turns
  // away.
  const Json parsed = Json::parse(envelope, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  const auto found_key = parsed.find("key");
  const auto request = parsed.find("request");
  if (found_key == parsed.end() || !found_key->is_string() || request == parsed.end() || !request->is_string())
    return std::nullopt;
  const std::string& given = found_key->get_ref<const std::string&>();
  // An empty expected key matches no envelope, and the equal lengths keep the indexing below
  // within both strings.
  if (key.empty() || given.size() != key.size()) return std::nullopt;
  unsigned char difference = 0;  // compare every byte, whatever the first mismatch
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ key[i]);
  if (difference != 0) return std::nullopt;
  return request->get<std::string>();
}

std::expected<BridgeRequest, RequestError> parse_request(std::string_view text) {
  auto parsed = parse_call_args(text);
  if (!parsed) return std::unexpected(RequestError{nullptr, "malformed request: " + parsed.error()});
  const Json& value = parsed->value;
  if (!value.is_object()) return std::unexpected(RequestError{nullptr, "malformed request: not an object"});

  BridgeRequest request;
  // Read before the kind is checked, so that every later failure carries the id; it is kept as
  // whatever JSON type was sent.
  if (auto id = value.find("id"); id != value.end()) request.id = *id;
  // Returns a pointer into `parsed`, valid only during this call, so the texts are copied into
  // `request`. A member of another type counts as missing.
  auto text_member = [&](const char* name) -> const std::string* {
    auto member = value.find(name);
    return member != value.end() && member->is_string() ? &member->get_ref<const std::string&>() : nullptr;
  };
  auto missing = [&](const char* name) {
    return std::unexpected(RequestError{request.id, std::string("malformed request: no text member ") + name});
  };

  const std::string* kind = text_member("kind");
  if (kind == nullptr) return missing("kind");
  if (*kind == "invoke") {
    const std::string* command = text_member("cmd");
    if (command == nullptr) return missing("cmd");
    request.kind = RequestKind::Invoke;
    request.command = *command;
    // Absent args give a null value, not a failure here. Repeated-member pointers are made
    // relative: "/args/config" becomes "/config".
    request.args = parsed->member("/args");
  } else if (*kind == "window") {
    const std::string* operation = text_member("op");
    if (operation == nullptr) return missing("op");
    const auto known = window_operation(*operation);
    if (!known) return std::unexpected(RequestError{request.id, "unknown window operation " + *operation});
    request.kind = RequestKind::Window;
    request.operation = *known;
  } else if (*kind == "open") {
    const std::string* url = text_member("url");
    if (url == nullptr) return missing("url");
    request.kind = RequestKind::Open;
    request.url = *url;
  } else {
    return std::unexpected(RequestError{request.id, "unknown request kind " + *kind});
  }
  return request;
}

std::size_t json_text_size(std::string_view text) {
  // Starts with the two quotes. A text of the letter a, a double quote and byte 0x01 comes to 2 +
  // 1 + 2 + 6 = 11.
  std::size_t size = 2;
  for (const char c : text) {
    switch (c) {
      case '"':
      case '\\':
      case '\b':
      case '\f':
      case '\n':
      case '\r':
      case '\t':
        size += 2;
        break;
      default:
        // Without the cast, bytes of multi-byte characters would be negative where char is signed
        // and be counted as six instead of one.
        size += static_cast<unsigned char>(c) < 0x20 ? 6 : 1;
    }
  }
  return size;
}

std::string reply_text(const Json& id, const Answer& answer) {
  Json reply = Json::object();
  reply["id"] = id;
  reply["ok"] = answer.has_value();
  if (answer)
    reply["value"] = *answer;
  else
    reply["error"] = answer.error();
  // Non-ASCII characters are written as they are, which json_text_size relies on; invalid UTF-8 is
  // replaced, where the default handler would throw.
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace korven::ipc
