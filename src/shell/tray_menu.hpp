#pragma once
// What the tray shows: its menu items and its title.
#include <optional>
#include <string_view>
#include <vector>

namespace korven::shell {

enum class TrayItem { Show, Connect, Disconnect, Quit };

struct TrayMenuItem {
  std::optional<TrayItem> item;  // nothing for a separator
  std::string_view label;

  bool separator() const { return !item; }
};

struct TrayDescription {
  std::vector<TrayMenuItem> items;
  std::string_view tooltip;
};

TrayDescription describe_tray();

// The tray's tooltip: the product's name, and that the internet is blocked while the block of
// traffic outside the tunnel holds with no engine running.
std::string_view tray_tooltip(bool traffic_blocked);

}  // namespace korven::shell
