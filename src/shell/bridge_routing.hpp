#pragma once
// What one request of the page asks for, and its one answer: the routing every shell's bridge
// transport shares, whatever carries the texts (WebKit's message handler, WebView2's web
// messages).
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ipc/window_operation.hpp"
#include "platform/platform.hpp"
#include "result.hpp"

namespace korven::ipc {
class Dispatcher;
}

namespace korven::shell {

// Runs one of the page's window operations on the main window.
using WindowAction = std::function<Result<void>(ipc::WindowOperation operation)>;
// Sends one reply text to the page; called exactly once per request, on any thread.
using ReplySender = std::function<void(std::string text)>;

// The request text of a message to the host: only while the sender shows a document of the
// page's own origin (`sender_url`: the web view's address on Linux, the message's source on
// Windows) and only in an envelope with this start's `key`. Anything else is ignored, never
// answered.
std::optional<std::string> accept_page_message(std::string_view sender_url, std::string_view envelope,
                                               std::string_view key);

// `request_text` is what ipc::open_envelope took out of an envelope with the right key: a
// command goes to the dispatcher, a window operation to `window_action`, a link through the
// link rule to the system's handler; a malformed request is answered with the id it had.
void route_request(std::string_view request_text, ipc::Dispatcher& dispatcher, platform::Platform& platform,
                   const WindowAction& window_action, ReplySender reply);

}  // namespace korven::shell
