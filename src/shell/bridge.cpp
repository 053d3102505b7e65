#include "shell/bridge.hpp"

#include <memory>

#include "assets/page_origin.hpp"
#include "ipc/bridge_message.hpp"
#include "platform/glib_handle.hpp"
#include "shell/bridge_key.hpp"
#include "shell/bridge_routing.hpp"

namespace korven::shell {
namespace {

constexpr const char* kHandlerName = "korven";

// One pending answer to the page. Whichever thread finishes the request, the answer is
// delivered on the main thread, where the web view lives. It holds no reference to the
// message's JavaScript context: WebKit drops that shared context after a few idle seconds,
// and a reference held past a long command would end its VM from here, which crashes.
class PendingReply {
 public:
  PendingReply(JSCContext* js, WebKitScriptMessageReply* reply)
      : js_(js), reply_(webkit_script_message_reply_ref(reply)) {}

  // Every reference but the one handed over lives on the main thread, so the web view's
  // objects are released there.
  static void send(std::shared_ptr<PendingReply> pending, std::string text) {
    struct Delivery {
      std::shared_ptr<PendingReply> pending;
      std::string text;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* delivery = static_cast<Delivery*>(data);
          const platform::GObjectPtr<JSCValue> value(
              jsc_value_new_string(delivery->pending->js_, delivery->text.c_str()));
          webkit_script_message_reply_return_value(delivery->pending->reply_.get(), value.get());
          return G_SOURCE_REMOVE;
        },
        new Delivery{std::move(pending), std::move(text)}, [](gpointer data) { delete static_cast<Delivery*>(data); });
  }

 private:
  JSCContext* js_;  // the bridge's own context, which outlives every pending answer
  platform::Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
};

}  // namespace

Bridge::Bridge(WebKitWebView* view, WebKitUserContentManager* content, ipc::Dispatcher& dispatcher,
               platform::Platform& platform, WindowAction window_action)
    : view_(view),
      content_(content),
      dispatcher_(dispatcher),
      platform_(platform),
      window_action_(std::move(window_action)),
      key_(make_bridge_key()),
      reply_context_(jsc_context_new()) {
  const std::string script = bridge_script_with_key(key_);
  const std::string page_pattern = std::string(assets::kPageOrigin) + "/*";
  const char* allow_list[] = {page_pattern.c_str(), nullptr};
  const platform::Owned<WebKitUserScript, webkit_user_script_unref> user_script(
      webkit_user_script_new_for_world(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow_list, nullptr));
  webkit_user_content_manager_add_script(content_, user_script.get());

  webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandlerName, kBridgeWorld);
  g_signal_connect(content_, "script-message-with-reply-received::korven", G_CALLBACK(on_message), this);
}

Bridge::~Bridge() {
  g_signal_handlers_disconnect_by_data(content_, this);
  webkit_user_content_manager_unregister_script_message_handler_in_world(content_, kHandlerName, kBridgeWorld);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                            gpointer self) {
  auto* bridge = static_cast<Bridge*>(self);
  // The message names no sender frame; the handler exists only in the bridge's world of our
  // own page's top frame, and the view must still be showing that page.
  if (!jsc_value_is_string(message)) return TRUE;
  const platform::GCharPtr text(jsc_value_to_string(message));
  bridge->handle(text.get(), reply);
  return TRUE;
}

void Bridge::handle(const std::string& envelope, WebKitScriptMessageReply* reply) {
  const char* uri = webkit_web_view_get_uri(view_);
  const std::optional<std::string> request_text = accept_page_message(uri != nullptr ? uri : "", envelope, key_);
  if (!request_text) return;  // not from our script on our page: ignored, never answered

  auto pending = std::make_shared<PendingReply>(reply_context_.get(), reply);
  // The sender hands its reference on, so none is left on a worker thread.
  route_request(*request_text, dispatcher_, platform_, window_action_,
                [pending](std::string text) mutable { PendingReply::send(std::move(pending), std::move(text)); });
}

void Bridge::notify_focus(bool focused) {
  const std::string script = focus_event_script(focused);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
}

void Bridge::offer_link(std::string_view link) {
  // A JSON string with every non-ASCII character escaped: the text stays inert data, whatever
  // bytes came with it.
  const std::string literal = Json(std::string(link)).dump(-1, ' ', true, Json::error_handler_t::replace);
  const std::string script = "window.korvenOfferLink(" + literal + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, kBridgeWorld, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace korven::shell
