/*
 * Decides whether a page message is accepted, then runs its request and replies with text. A
 * transport calls accept_page_message first and passes the text it returns to route_request.
 * Commands are answered through the dispatcher's callback, while window operations, links and
 * malformed requests are answered before route_request returns.
 */
#include "shell/bridge_routing.hpp"

#include "assets/page_origin.hpp"
#include "ipc/bridge_message.hpp"
#include "ipc/dispatcher.hpp"
#include "shell/link_policy.hpp"

namespace korven::shell {

std::optional<std::string> accept_page_message(std::string_view sender_url, std::string_view envelope,
                                               std::string_view key) {
  if (!assets::is_page_url(sender_url)) return std::nullopt;
  return ipc::open_envelope(envelope, key);
}

void route_request(std::string_view request_text, ipc::Dispatcher& dispatcher, platform::Platform& platform,
                   const WindowAction& window_action, ReplySender reply) {
  auto parsed = ipc::parse_request(request_text);
  if (!parsed) {
    reply(ipc::reply_text(parsed.error().id, failure(parsed.error().text)));
    return;
  }
  ipc::BridgeRequest& request = *parsed;
  switch (request.kind) {
    // The callback owns the reply and its own copy of the id, because the parsed request is gone
    // once this function returns.
    case ipc::RequestKind::Invoke: {
      // The reply is called once, on a worker for most commands.
      dispatcher.dispatch(
          request.command, std::move(request.args),
          [reply = std::move(reply), id = request.id](ipc::Answer answer) { reply(ipc::reply_text(id, answer)); });
      return;
    }
    case ipc::RequestKind::Window: {
      auto done = window_action(request.operation);
      reply(ipc::reply_text(request.id, done ? ipc::Answer(Json(nullptr)) : ipc::Answer(failure(done.error()))));
      return;
    }
    case ipc::RequestKind::Open: {
      // Starts as success with a null value; a link the rule forbids fails before the platform is
      // asked to open it.
      ipc::Answer answer = Json(nullptr);
      if (!link_allowed(request.url))
        answer = failure("the link " + request.url + " is not allowed to be opened");
      else if (auto opened = platform.open_uri(request.url); !opened)
        answer = failure("opening the link failed: " + opened.error());
      reply(ipc::reply_text(request.id, answer));
      return;
    }
  }
}

}  // namespace korven::shell
