// Desktop notifications through GIO: the notification server of the session, or the portal
// inside a sandbox, whichever GIO finds.
#include <gio/gio.h>

#include <string>

#include "platform/app_context.hpp"
#include "platform/glib_handle.hpp"
#include "platform/linux/native_platform.hpp"

namespace korven::platform::linux_impl {

Result<void> LinuxPlatform::notify(std::string_view tag, std::string_view title, std::string_view body) {
  GApplication* application = g_application_get_default();
  if (application == nullptr || !g_application_get_is_registered(application))
    return failure("no session bus to send notifications on");
  const GObjectPtr<GNotification> notification(g_notification_new(std::string(title).c_str()));
  g_notification_set_body(notification.get(), std::string(body).c_str());
  const GObjectPtr<GIcon> icon(g_themed_icon_new(std::string(kAppIdentifier).c_str()));
  g_notification_set_icon(notification.get(), icon.get());
  g_notification_set_default_action(notification.get(), "app.show-window");
  g_application_send_notification(application, std::string(tag).c_str(), notification.get());
  return {};
}

}  // namespace korven::platform::linux_impl
