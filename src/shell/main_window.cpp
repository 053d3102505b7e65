/*
 * Builds the undecorated toplevel and turns its close and focus signals into calls to the two
 * handlers given at construction. The constructor sets everything up but shows nothing:
 * set_content puts in the single child, and present brings the window up and hands that child the
 * keyboard focus. The signal handlers carry a raw pointer to the object, so the destructor cuts
 * them before it destroys the widget.
 */
#include "shell/main_window.hpp"

#include <gdk/gdkwayland.h>

#include <string>

#include "platform/app_context.hpp"
#include "platform/glib_handle.hpp"
#include "shell/app_icon.hpp"

namespace korven::shell {
namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 600;
constexpr int kMinWidth = 340;
constexpr int kMinHeight = 500;

// Decodes the PNG in one write. The loader has to be closed before the pixbuf is taken, since
// closing is what reports a truncated image. A failure at any step gives null, and the constructor
// then sets no icon.
platform::GObjectPtr<GdkPixbuf> load_icon() {
  const auto png = app_icon_png();
  platform::GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader || !gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr))
    return nullptr;
  GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader.get());
  // The loader only lends its pixbuf and is released on return, so a reference is added for the
  // caller.
  return platform::GObjectPtr<GdkPixbuf>(icon != nullptr ? GDK_PIXBUF(g_object_ref(icon)) : nullptr);
}

}  // namespace

MainWindow::MainWindow(std::function<bool()> on_close_request, std::function<void(bool)> on_focus)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      on_close_request_(std::move(on_close_request)),
      on_focus_(std::move(on_focus)) {
  // GTK keeps the first reference to a toplevel itself; this takes the one that window_ gives up
  // at the end.
  g_object_ref_sink(window_.get());
  GtkWindow* window = GTK_WINDOW(window_.get());
  gtk_widget_set_name(window_.get(), "main");
  gtk_window_set_role(window, "main");
  gtk_window_set_title(window, std::string(kProductName).c_str());
  gtk_window_set_default_size(window, kWidth, kHeight);
  GdkGeometry limits{};
  limits.min_width = kMinWidth;
  limits.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_skip_taskbar_hint(window, FALSE);
  if (const auto icon = load_icon()) gtk_window_set_icon(window, icon.get());

  // On Wayland the desktop ties a window to its desktop entry by the application id, set on
  // each toplevel surface, which every showing makes anew.
  g_signal_connect_after(window_.get(), "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                           GdkWindow* surface = gtk_widget_get_window(widget);
                           if (GDK_IS_WAYLAND_WINDOW(surface))
                             gdk_wayland_window_set_application_id(surface, std::string(kAppIdentifier).c_str());
                         }),
                         nullptr);
  // TRUE stops GTK's default handling, which would destroy the window, so a true answer from the
  // handler keeps it alive.
  g_signal_connect(window_.get(), "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     return static_cast<MainWindow*>(self)->on_close_request_() ? TRUE : FALSE;
                   }),
                   this);
  g_signal_connect(window_.get(), "notify::is-active", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
                     auto* self = static_cast<MainWindow*>(data);
                     const bool focused = gtk_window_is_active(GTK_WINDOW(object));
                     // GTK may notify without a change of value. Comparing with the last state,
                     // false at first, gives on_focus_ one call per change.
                     if (focused == self->focused_) return;
                     self->focused_ = focused;
                     self->on_focus_(focused);
                   }),
                   this);
}

MainWindow::~MainWindow() {
  // Destroying the widget can still emit signals such as a loss of focus. Cutting the handlers
  // first keeps them from calling into an object that is being torn down.
  g_signal_handlers_disconnect_by_data(window_.get(), this);
  gtk_widget_destroy(window_.get());
}

void MainWindow::set_content(GtkWidget* content) {
  // The content sets the smallest size too, so the window manager cannot go below it.
  gtk_widget_set_size_request(content, kMinWidth, kMinHeight);
  gtk_container_add(GTK_CONTAINER(window_.get()), content);
  gtk_widget_show(content);
}

void MainWindow::present() {
  // A Wayland client can neither learn that its window was minimized nor restore it; showing it
  // anew makes a new toplevel that the compositor maps in front.
  if (GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(window_.get())) && gtk_widget_get_visible(window_.get()) &&
      !gtk_window_is_active(window()))
    gtk_widget_hide(window_.get());
  // Showing covers a hidden window, deiconifying a minimized one, and presenting one that lies
  // behind others. The time of the current event lets the window manager tell a user's request
  // from an unasked one; outside an event it is GDK_CURRENT_TIME.
  gtk_widget_show(window_.get());
  gtk_window_deiconify(window());
  gtk_window_present_with_time(window(), gtk_get_current_event_time());
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(window_.get()))) gtk_widget_grab_focus(child);
}

void MainWindow::hide() { gtk_widget_hide(window_.get()); }

void MainWindow::minimize() { gtk_window_iconify(window()); }

void MainWindow::begin_drag(const GdkEventButton& press) {
  gtk_window_begin_move_drag(window(), static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
}

}  // namespace korven::shell
