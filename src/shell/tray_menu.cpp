/*
 * Supplies the fixed menu layout, with Show first and Quit last, and picks the title; the labels
 * are literals, so the string views stay valid for the whole run.
 */
#include "shell/tray_menu.hpp"

#include "platform/app_context.hpp"

namespace korven::shell {

TrayDescription describe_tray() {
  return TrayDescription{
      .items = {{TrayItem::Show, "Открыть KORVEN"},
                {std::nullopt, ""},
                {TrayItem::Connect, "Подключить"},
                {TrayItem::Disconnect, "Отключить"},
                {std::nullopt, ""},
                {TrayItem::Quit, "Выход"}},
      .tooltip = tray_tooltip(false),
  };
}

std::string_view tray_tooltip(bool traffic_blocked) {
  return traffic_blocked ? "KORVEN — интернет заблокирован" : kProductName;
}

}  // namespace korven::shell
