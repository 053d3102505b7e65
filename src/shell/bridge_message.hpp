#pragma once
// The bridge's messages as text: the envelope the injected script sends, the page's requests
// inside it, and the replies. No GTK here, so all of it can be tested on its own.
#include <optional>
#include <string>
#include <string_view>

#include "ipc/call_args.hpp"
#include "ipc/dispatcher.hpp"
#include "json.hpp"
#include "result.hpp"

namespace korven::shell {

enum class RequestKind { Invoke, Window, Open };

struct BridgeRequest {
  Json id;  // echoed in the reply; null when the request had none
  RequestKind kind = RequestKind::Invoke;
  std::string command;  // Invoke: the command name
  ipc::CallArgs args;   // Invoke: the argument object
  std::string operation;  // Window: "minimize", "hide" or "drag"
  std::string url;        // Open
};

// A fresh random key for one start of the host (64 hex digits).
std::string make_bridge_key();

// The injected script with `key` in place.
std::string bridge_script_with_key(std::string_view key);

// The request text inside an envelope {"key": ..., "request": "..."}; nothing when the
// envelope is malformed or the key is not `key` (such messages are ignored, not answered).
std::optional<std::string> open_envelope(std::string_view envelope, std::string_view key);

// Parses one request. A failure is answered to the page with the id it could find.
struct RequestError {
  Json id;
  std::string text;
};
std::expected<BridgeRequest, RequestError> parse_request(std::string_view text);

// {"id": n, "ok": true, "value": v} or {"id": n, "ok": false, "error": "..."}.
std::string reply_text(const Json& id, const ipc::Answer& answer);

// Links the page may open with the system's default handler.
bool link_allowed(std::string_view url);

}  // namespace korven::shell
