#pragma once
// What the tray shows: its menu items and its title.
#include <string_view>
#include <vector>

namespace korven::shell {

struct TrayMenuItem {
  std::string_view id;     // empty for a separator
  std::string_view label;

  bool separator() const { return id.empty(); }
};

struct TrayDescription {
  std::vector<TrayMenuItem> items;
  std::string_view tooltip;
};

TrayDescription describe_tray();

}  // namespace korven::shell
