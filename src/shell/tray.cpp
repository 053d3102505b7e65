/*
 * Turns a tray description into a GTK menu and hangs it on an application indicator. A click on an
 * entry travels as a number stored on the menu item back to the one handler given to create. The
 * menu is filled and shown before the indicator receives it, and the indicator is released before
 * the menu is destroyed.
 */
#include "shell/tray.hpp"

#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "platform/app_context.hpp"

namespace korven::shell {
namespace {

constexpr const char* kItemKey = "korven-tray-item";

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(const TrayDescription& description, const std::filesystem::path& icon_dir,
                                           ItemHandler on_item) {
  std::unique_ptr<Tray> tray(new Tray());
  tray->on_item_ = std::move(on_item);
  tray->menu_.reset(gtk_menu_new());
  g_object_ref_sink(tray->menu_.get());
  GtkWidget* show_item = nullptr;
  for (const TrayMenuItem& item : description.items) {
    GtkWidget* entry = nullptr;
    if (item.separator()) {
      entry = gtk_separator_menu_item_new();
    } else {
      entry = gtk_menu_item_new_with_label(std::string(item.label).c_str());
      // The enumerator is packed into the pointer itself, so there is nothing to free. Show is 0
      // and is stored as a null pointer, which reads back as 0 just like a missing value; Connect
      // is stored and read back as 1.
      g_object_set_data(G_OBJECT(entry), kItemKey, GINT_TO_POINTER(static_cast<int>(*item.item)));
      g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* clicked, gpointer self) {
                         const int which = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clicked), kItemKey));
                         static_cast<Tray*>(self)->on_item_(static_cast<TrayItem>(which));
                       }),
                       tray.get());
      if (item.item == TrayItem::Show) show_item = entry;
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_.get()), entry);
  }
  // Menu items start out hidden, and the indicator offers only visible ones.
  gtk_widget_show_all(tray->menu_.get());

  tray->indicator_.reset(app_indicator_new_with_path(std::string(kAppIdentifier).c_str(), kTrayIconName,
                                                     APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_dir.c_str()));
  if (!tray->indicator_) return failure("cannot create the tray icon");
  AppIndicator* indicator = tray->indicator_.get();
  // No tooltip and no left-click event exist here: the title stands for the tooltip, and a
  // middle click opens the window like the first item.
  app_indicator_set_title(indicator, std::string(description.tooltip).c_str());
  app_indicator_set_menu(indicator, GTK_MENU(tray->menu_.get()));
  // The target has to be an item of the menu set above, hence the order. A description without a
  // Show item gets no middle-click action.
  if (show_item != nullptr) app_indicator_set_secondary_activate_target(indicator, show_item);
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  return tray;
}

void Tray::set_tooltip(std::string_view tooltip) {
  if (indicator_) app_indicator_set_title(indicator_.get(), std::string(tooltip).c_str());
}

Tray::~Tray() {
  indicator_.reset();  // lets go of the menu first
  if (menu_) gtk_widget_destroy(menu_.get());
}

}  // namespace korven::shell
