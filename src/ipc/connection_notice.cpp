#include "ipc/connection_notice.hpp"

#include <array>

namespace korven::ipc {
namespace {

constexpr std::array kNotices = {
    // The engine stopped on its own and the automatic retry starts.
    ConnectionNotice{"reconnecting", "Соединение VPN прервалось. Переподключаемся…"},
    ConnectionNotice{"restored", "Соединение VPN восстановлено."},
    // The engine stopped on its own and no retry follows.
    ConnectionNotice{"dropped", "Соединение VPN прервалось. Трафик идёт без VPN."},
    ConnectionNotice{"failed", "Не удалось восстановить соединение VPN. Трафик идёт без VPN."},
};

}  // namespace

std::optional<ConnectionNotice> find_connection_notice(std::string_view event) {
  for (const ConnectionNotice& notice : kNotices)
    if (notice.event == event) return notice;
  return std::nullopt;
}

}  // namespace korven::ipc
