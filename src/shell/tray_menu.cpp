#include "shell/tray_menu.hpp"

#include "app/app_context.hpp"

namespace korven::shell {

TrayDescription describe_tray() {
  return TrayDescription{
      .items = {{"show", "Открыть KORVEN"},
                {"", ""},
                {"connect", "Подключить"},
                {"disconnect", "Отключить"},
                {"", ""},
                {"quit", "Выход"}},
      .tooltip = kProductName,
  };
}

}  // namespace korven::shell
