#pragma once
// Whether a StatusNotifier host (a panel that shows tray icons) serves the session. Without one
// the tray icon is nowhere to be seen, so a hidden window could not be brought back.
#include <gio/gio.h>

#include <memory>

namespace korven::shell {

class TrayHostWatch {
 public:
  // Asks the watcher once, then follows its coming, going and hosts for as long as it lives.
  explicit TrayHostWatch(GDBusConnection* bus);
  ~TrayHostWatch();
  TrayHostWatch(const TrayHostWatch&) = delete;
  TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  bool host_present() const { return present_; }

 private:
  void ask_watcher();
  void set_present(bool present);

  GDBusConnection* bus_;  // a reference of our own
  GCancellable* pending_;
  guint name_watch_ = 0;
  guint signals_ = 0;
  bool present_ = false;
};

}  // namespace korven::shell
