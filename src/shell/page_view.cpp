/*
 * Creates the web view with its own context and profile, and decides what it may load. create
 * assembles the parts in the order they depend on each other and connects the signals; nothing
 * loads until load_page is called, which leaves the caller time to set its handlers. Mouse presses
 * are copied as they arrive, so that held_button_press can later give a window drag the event it
 * must start from. The policy handler uses no object state, while the other handlers that need the
 * object get its raw pointer and are cut in the destructor.
 */
#include "shell/page_view.hpp"

#include <string>
#include <string_view>

#include "assets/page_origin.hpp"
#include "build_settings.hpp"
#include "shell/asset_scheme.hpp"
#include "shell/automation.hpp"

namespace korven::shell {
namespace {

using assets::is_page_url;
using assets::kPageStartUrl;

// Only the page's own origin may load, and only in the top frame: foreign navigations, new
// windows and every subframe are refused.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // TRUE tells WebKit that the decision was made here; FALSE leaves it to WebKit's default, which
  // is to go on. A refusal therefore needs both the ignore call and TRUE.
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (uri != nullptr && is_page_url(uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response_decision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response_decision));
      // A subframe with an address of the page's own passes the navigation case above, which looks
      // at the address alone. It is stopped here, because its document is not the main resource of
      // the main frame.
      if (webkit_response_policy_decision_is_main_frame_main_resource(response_decision) && uri != nullptr &&
          is_page_url(uri))
        return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The caller owns the returned settings. Hardware acceleration is touched only for
// Compositing::Off; otherwise WebKit's own default stays in force.
WebKitSettings* make_settings(Compositing compositing) {
  WebKitSettings* settings = webkit_settings_new();
  if (compositing == Compositing::Off)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, build_settings::development);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, build_settings::development);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  return settings;
}

}  // namespace

Result<std::unique_ptr<PageView>> PageView::create(const std::filesystem::path& profile_dir, Automation automation,
                                                   Compositing compositing) {
  // The constructor is private, so make_unique cannot reach it. The object stays at one address
  // while the unique_ptr moves to the caller, which keeps the pointer given to the signal handlers
  // valid.
  std::unique_ptr<PageView> page(new PageView());
  const std::string data_dir = profile_dir.string();
  const std::string cache_dir = (profile_dir / "cache").string();
  GObjectPtr<WebKitWebsiteDataManager> data(
      WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                               data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr)));
  page->context_.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  if (!page->context_) return failure("cannot create the web context");
  // The scheme belongs to the context and has to be known before the view asks for its first page
  // address.
  register_asset_scheme(page->context_.get());
  if (automation == Automation::Allowed) allow_automation(page->context_.get());

  page->content_.reset(webkit_user_content_manager_new());
  GObjectPtr<WebKitSettings> settings(make_settings(compositing));
  // The context, the content manager and the automation flag can be given only while the view is
  // constructed, so they go in here and not through setters.
  page->view_.reset(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", page->context_.get(), "user-content-manager", page->content_.get(),
      "settings", settings.get(), "is-controlled-by-automation", automation == Automation::Allowed, nullptr)));
  if (!page->view_) return failure("cannot create the web view");
  // A new widget has a floating reference, which the first container would claim. Sinking it makes
  // it view_'s own, and the window then adds another.
  g_object_ref_sink(page->view_.get());
  if (automation == Automation::Allowed) drive_with_automation(page->context_.get(), page->view_.get());

  g_signal_connect(page->view_.get(), "decide-policy", G_CALLBACK(decide_policy), nullptr);
  // Files dropped on the window stay with the shell; the page gets no drag-and-drop.
  gtk_drag_dest_unset(GTK_WIDGET(page->view_.get()));
  if (!build_settings::development)
    g_signal_connect(page->view_.get(), "context-menu", G_CALLBACK(+[]() -> gboolean { return TRUE; }), nullptr);
  g_signal_connect(page->view_.get(), "button-press-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* press, gpointer self) -> gboolean {
                     auto* owner = static_cast<PageView*>(self);
                     // GTK's event is valid only during the handler, so a copy is kept. Returning
                     // FALSE lets the page receive the press as well.
                     owner->last_press_.reset(gdk_event_copy(reinterpret_cast<GdkEvent*>(press)));
                     return FALSE;
                   }),
                   page.get());
  g_signal_connect(page->view_.get(), "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton* release, gpointer self) -> gboolean {
                     auto* owner = static_cast<PageView*>(self);
                     // Only the release of the remembered button clears the press: after a press
                     // of button 1, a release of button 3 leaves it in place.
                     if (owner->last_press_ && owner->last_press_->button.button == release->button)
                       owner->last_press_.reset();
                     return FALSE;
                   }),
                   page.get());
  g_signal_connect(page->view_.get(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* owner = static_cast<PageView*>(self);
                     if (owner->on_close_) owner->on_close_();
                   }),
                   page.get());
  g_signal_connect(page->view_.get(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     auto* owner = static_cast<PageView*>(self);
                     if (event == WEBKIT_LOAD_FINISHED && owner->on_loaded_) owner->on_loaded_();
                   }),
                   page.get());
  return page;
}

PageView::~PageView() {
  // create can fail before the view exists, and the half-built object is then destroyed with view_
  // still null.
  if (view_) g_signal_handlers_disconnect_by_data(view_.get(), this);
}

// The result points into last_press_, so it is good only until the next press or matching release
// replaces or drops that event.
const GdkEventButton* PageView::held_button_press() const {
  if (!last_press_) return nullptr;
  const GdkEventButton& press = last_press_->button;
  // The release may have gone elsewhere (to a move loop the window manager ran): ask the
  // pointer itself whether the button is still down.
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view_.get()));
  // An unrealized view has no window to query, and GDK has modifier masks for buttons 1 to 5 only;
  // a higher number would shift to an unrelated bit.
  if (window == nullptr || press.button < 1 || press.button > 5) return nullptr;
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  GdkModifierType state{};
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &state);
  // The button masks are consecutive bits. Button 3 shifts GDK_BUTTON1_MASK, 1 << 8, by 2 and
  // gives 1 << 10, which is GDK_BUTTON3_MASK.
  const auto button_mask = static_cast<unsigned>(GDK_BUTTON1_MASK) << (press.button - 1);
  return (static_cast<unsigned>(state) & button_mask) != 0 ? &press : nullptr;
}

void PageView::load_page() { webkit_web_view_load_uri(view_.get(), std::string(kPageStartUrl).c_str()); }

}  // namespace korven::shell
