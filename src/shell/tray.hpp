#pragma once
// The notification-area icon and its menu (StatusNotifierItem through libayatana-appindicator).
#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/glib_handle.hpp"
#include "result.hpp"
#include "shell/tray_menu.hpp"

typedef struct _AppIndicator AppIndicator;

namespace korven::shell {

// The indicator takes its icon by name from a folder: "<kTrayIconName>.png" there.
inline constexpr const char* kTrayIconName = "korven-tray";

class Tray {
 public:
  using ItemHandler = std::function<void(TrayItem item)>;

  // Shows the indicator with the icon found in `icon_dir`.
  static Result<std::unique_ptr<Tray>> create(const TrayDescription& description, const std::filesystem::path& icon_dir,
                                              ItemHandler on_item);
  ~Tray();
  Tray(const Tray&) = delete;
  // Shown by panels where a tooltip would be (the indicator's title).
  void set_tooltip(std::string_view tooltip);
  Tray& operator=(const Tray&) = delete;

 private:
  Tray() = default;

  platform::GObjectPtr<AppIndicator> indicator_;
  platform::GObjectPtr<GtkWidget> menu_;  // a sunk reference of our own
  ItemHandler on_item_;
};

}  // namespace korven::shell
