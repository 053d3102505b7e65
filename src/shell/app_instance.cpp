/*
 * Claims the application's name on the session bus through GtkApplication and, when an earlier
 * start already holds it, passes this start's request to that one. claim() comes first, as it
 * registers the application; remote() then tells whether hand_over() applies. A failed
 * registration is reported on stderr and still yields an instance, one that is not remote.
 */
#include "shell/app_instance.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "platform/app_context.hpp"
#include "platform/glib_handle.hpp"

namespace korven::shell {

Result<std::unique_ptr<AppInstance>> AppInstance::claim() {
  if (!gtk_init_check(nullptr, nullptr)) return failure("cannot open the display (is DISPLAY set?)");
  // The flag is what lets g_application_open deliver links.
  GtkApplication* application = gtk_application_new(std::string(kAppIdentifier).c_str(), G_APPLICATION_HANDLES_OPEN);
  std::unique_ptr<AppInstance> instance(new AppInstance(application));
  GError* raw = nullptr;
  if (!g_application_register(G_APPLICATION(application), nullptr, &raw)) {
    const platform::GErrorPtr error(raw);
    std::fprintf(stderr, "KORVEN: no session bus to hold the application's name on (%s); running alone\n",
                 error ? error->message : "no reason given");
  }
  // Notifications are sent on the default application.
  g_application_set_default(G_APPLICATION(application));
  return instance;
}

AppInstance::~AppInstance() { g_object_unref(application_); }

bool AppInstance::remote() const {
  GApplication* application = G_APPLICATION(application_);
  // GLib can say whether an application is remote only once it is registered, so the order of the
  // two tests matters.
  return g_application_get_is_registered(application) && g_application_get_is_remote(application);
}

GDBusConnection* AppInstance::bus() const { return g_application_get_dbus_connection(G_APPLICATION(application_)); }

Result<void> AppInstance::hand_over(const LaunchRequest& request) {
  GApplication* application = G_APPLICATION(application_);
  // With links, open is sent in place of activate, not in addition to it. The request's mode is
  // not passed on.
  if (request.links.empty()) {
    g_application_activate(application);
  } else {
    std::vector<GFile*> files;
    for (const std::string& link : request.links) files.push_back(g_file_new_for_uri(link.c_str()));
    g_application_open(application, files.data(), static_cast<gint>(files.size()), "");
    for (GFile* file : files) g_object_unref(file);
  }
  // The calls above only queue their messages; this start ends right after.
  GError* raw = nullptr;
  // Without a connection there is nothing to flush, and the result is success.
  if (GDBusConnection* connection = bus();
      connection != nullptr && !g_dbus_connection_flush_sync(connection, nullptr, &raw)) {
    const platform::GErrorPtr error(raw);
    return failure(std::string("cannot reach the running KORVEN: ") + (error ? error->message : "no reason given"));
  }
  return {};
}

}  // namespace korven::shell
