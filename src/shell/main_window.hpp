#pragma once
// The main window (label "main"): undecorated, 380 × 600, at least 340 × 500, centred.
#include <gtk/gtk.h>

#include <functional>

#include "platform/glib_handle.hpp"

namespace korven::shell {

class MainWindow {
 public:
  // `on_close_request` answers whether to veto the close; `on_focus` is told of every change.
  MainWindow(std::function<bool()> on_close_request, std::function<void(bool)> on_focus);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void set_content(GtkWidget* content);
  void present();  // show and give the input focus
  void hide();
  void minimize();
  // A system move loop following the pointer, started by the button press `press`.
  void begin_drag(const GdkEventButton& press);
  GtkWindow* window() const { return GTK_WINDOW(window_.get()); }

 private:
  platform::GObjectPtr<GtkWidget> window_;  // a sunk reference of our own
  std::function<bool()> on_close_request_;
  std::function<void(bool)> on_focus_;
  bool focused_ = false;
};

}  // namespace korven::shell
