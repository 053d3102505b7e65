#pragma once
// The host side of the page <-> host bridge: the injected script in its isolated world, the
// message handler that answers every accepted request exactly once, and focus notifications.
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "ipc/window_operation.hpp"
#include "platform/glib_handle.hpp"
#include "platform/platform.hpp"
#include "result.hpp"
#include "shell/bridge_routing.hpp"

namespace korven::ipc {
class Dispatcher;
}

namespace korven::shell {

inline constexpr const char* kBridgeWorld = "korven-bridge";

class Bridge {
 public:
  using WindowAction = shell::WindowAction;

  Bridge(WebKitWebView* view, WebKitUserContentManager* content, ipc::Dispatcher& dispatcher,
         platform::Platform& platform, WindowAction window_action);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Tells the page that the main window gained or lost the input focus.
  void notify_focus(bool focused);
  // Offers the page a vless:// link handed to the program from outside; the page takes it
  // when it is ready to ask the user about it.
  void offer_link(std::string_view link);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  void handle(const std::string& envelope, WebKitScriptMessageReply* reply);

  WebKitWebView* view_;
  WebKitUserContentManager* content_;
  ipc::Dispatcher& dispatcher_;
  platform::Platform& platform_;
  WindowAction window_action_;
  const std::string key_;
  // The replies' values are made here, in a context that lives as long as the bridge.
  platform::GObjectPtr<JSCContext> reply_context_;
};

}  // namespace korven::shell
