#include "shell/window_shell.hpp"

#include <gtk/gtk.h>

namespace korven::shell {
namespace {

class GtkWindowShell final : public WindowShell {
 public:
  explicit GtkWindowShell(ShellParts parts) : parts_(std::move(parts)) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), "KORVEN");
    gtk_window_set_default_size(GTK_WINDOW(window_), 380, 600);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
    // Closing only hides the window; the process lives on in the tray.
    g_signal_connect(window_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    gtk_widget_show_all(window_);
  }

  int run() override {
    gtk_main();
    return 0;
  }

 private:
  ShellParts parts_;
  GtkWidget* window_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<WindowShell>> WindowShell::build(ShellParts parts) {
  if (!gtk_init_check(nullptr, nullptr)) return failure("cannot open the display (is DISPLAY set?)");
  return std::unique_ptr<WindowShell>(std::make_unique<GtkWindowShell>(std::move(parts)));
}

}  // namespace korven::shell
