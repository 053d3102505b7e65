#pragma once
// The bridge's messages as text: the envelope the injected script sends, the page's requests
// inside it, and the replies.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/answer.hpp"
#include "ipc/call_args.hpp"
#include "ipc/window_operation.hpp"
#include "json.hpp"

namespace korven::ipc {

enum class RequestKind { Invoke, Window, Open };

struct BridgeRequest {
  Json id;  // echoed in the reply; null when the request had none
  RequestKind kind = RequestKind::Invoke;
  std::string command;                                    // Invoke: the command name
  CallArgs args;                                          // Invoke: the argument object
  WindowOperation operation = WindowOperation::Minimize;  // Window
  std::string url;                                        // Open
};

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
std::string reply_text(const Json& id, const Answer& answer);

// The length of `text` (valid UTF-8) as a JSON string in a reply, quotes included: control
// characters take up to six bytes each.
std::size_t json_text_size(std::string_view text);

}  // namespace korven::ipc
