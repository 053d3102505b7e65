/*
 * Keeps one flag that says whether some panel shows tray icons, by reading a property of the
 * session's StatusNotifier watcher. The constructor asks once and blocks for the answer, then
 * subscribes to the watcher's name and signals; each of these events leads to a new asynchronous
 * question or, when the name vanishes, straight to absent. Later answers arrive through the main
 * loop, so the flag follows the session only while that loop runs.
 */
#include "shell/tray_host.hpp"

#include <cstdio>

#include "platform/glib_handle.hpp"

namespace korven::shell {
namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kHostProperty = "IsStatusNotifierHostRegistered";
constexpr int kAskTimeoutMs = 2000;

// NO_AUTO_START keeps the question from launching a watcher: where none runs, the call fails and
// counts as no host. The caller owns the answer, or the error when the answer is null.
GVariant* host_property_call(GDBusConnection* bus, GError** error) {
  return g_dbus_connection_call_sync(bus, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
                                     g_variant_new("(ss)", kWatcherName, kHostProperty), G_VARIANT_TYPE("(v)"),
                                     G_DBUS_CALL_FLAGS_NO_AUTO_START, kAskTimeoutMs, nullptr, error);
}

bool registered_in(GVariant* answer) {
  if (answer == nullptr) return false;
  GVariant* boxed = nullptr;
  g_variant_get(answer, "(v)", &boxed);
  // The type is checked first because g_variant_get_boolean accepts nothing but a boolean; a reply
  // of another type counts as not registered.
  const bool registered = g_variant_is_of_type(boxed, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(boxed);
  g_variant_unref(boxed);
  return registered;
}

}  // namespace

TrayHostWatch::TrayHostWatch(GDBusConnection* bus)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), pending_(g_cancellable_new()) {
  // The first answer is waited for: whether a start in the background may hide the window
  // depends on it.
  platform::GErrorPtr error;
  GError* raw = nullptr;
  GVariant* answer = host_property_call(bus_, &raw);
  error.reset(raw);
  // Set directly and not through set_present, which would log nothing for a first answer of
  // absent, since present_ starts as false. A silent watcher holds up the start for at most 2000
  // ms.
  present_ = registered_in(answer);
  if (answer != nullptr) g_variant_unref(answer);
  std::fprintf(stderr, "KORVEN: tray host %s\n", present_ ? "present" : "absent");

  // Hosts come and go with panels; the watcher itself with the desktop session.
  name_watch_ = g_bus_watch_name_on_connection(
      bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<TrayHostWatch*>(self)->ask_watcher();
      },
      +[](GDBusConnection*, const gchar*, gpointer self) { static_cast<TrayHostWatch*>(self)->set_present(false); },
      this, nullptr);
  // With no interface and no member named, the subscription matches each signal the watcher sends
  // from its object path, whatever its arguments.
  signals_ = g_dbus_connection_signal_subscribe(
      bus_, kWatcherName, nullptr, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*, gpointer self) {
        static_cast<TrayHostWatch*>(self)->ask_watcher();
      },
      this, nullptr);
}

TrayHostWatch::~TrayHostWatch() {
  // Cancelling makes a question still under way end with G_IO_ERROR_CANCELLED. One cancellable
  // serves all the questions, so one call here covers several in flight.
  g_cancellable_cancel(pending_);
  g_object_unref(pending_);
  if (signals_ != 0) g_dbus_connection_signal_unsubscribe(bus_, signals_);
  if (name_watch_ != 0) g_bus_unwatch_name(name_watch_);
  g_object_unref(bus_);
}

void TrayHostWatch::ask_watcher() {
  // Not every watcher announces its property's changes; asking after each of its signals is
  // what is certain.
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, kHostProperty), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
      kAskTimeoutMs, pending_,
      +[](GObject* bus, GAsyncResult* result, gpointer self) {
        GError* raw = nullptr;
        GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &raw);
        const platform::GErrorPtr error(raw);
        // A cancelled call still runs this callback, at a time when self may be gone. The test
        // must therefore come before self is touched.
        if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // the watch ended
        static_cast<TrayHostWatch*>(self)->set_present(registered_in(answer));
        if (answer != nullptr) g_variant_unref(answer);
      },
      this);
}

void TrayHostWatch::set_present(bool present) {
  if (present == present_) return;
  present_ = present;
  std::fprintf(stderr, "KORVEN: tray host %s\n", present ? "present" : "absent");
}

}  // namespace korven::shell
