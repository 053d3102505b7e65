/*
 * Lets a WebDriver session control the existing web view in development builds. Each function
 * tests the build setting itself, so in other builds nothing is allowed or connected, even if a
 * caller does not ask automation_requested() first. When a session starts, the handler names the
 * application and connects a second handler that supplies the view.
 */
#include "shell/automation.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "build_settings.hpp"
#include "platform/app_context.hpp"
#include "platform/glib_handle.hpp"

namespace korven::shell {
namespace {

using ApplicationInfoPtr = platform::Owned<WebKitApplicationInfo, webkit_application_info_unref>;

}  // namespace

bool automation_requested() {
  if constexpr (!build_settings::development) return false;
  const char* asked = std::getenv("KORVEN_AUTOMATION");
  // Only the exact value 1 counts: an unset variable, "true" and "01" all give false.
  return asked != nullptr && std::string_view(asked) == "1";
}

void allow_automation(WebKitWebContext* context) {
  if (!build_settings::development) return;  // never in a production build
  webkit_web_context_set_automation_allowed(context, TRUE);
}

void drive_with_automation(WebKitWebContext* context, WebKitWebView* view) {
  if (!build_settings::development) return;
  // The view is passed as a plain pointer with no reference taken, so it must still exist whenever
  // a session starts or asks for a view.
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer web_view) {
                     const ApplicationInfoPtr info(webkit_application_info_new());
                     webkit_application_info_set_name(info.get(), std::string(kProductName).c_str());
                     webkit_application_info_set_version(info.get(), build_settings::version_major,
                                                         build_settings::version_minor, build_settings::version_patch);
                     webkit_automation_session_set_application_info(session, info.get());
                     // The session drives the one existing view instead of opening windows.
                     g_signal_connect(session, "create-web-view",
                                      G_CALLBACK(+[](WebKitAutomationSession*, gpointer existing) -> WebKitWebView* {
                                        return WEBKIT_WEB_VIEW(existing);
                                      }),
                                      web_view);
                   }),
                   view);
}

}  // namespace korven::shell
