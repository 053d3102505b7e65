#pragma once
// The desktop notifications about the connection that the user did not cause: its texts, fixed
// here, so the page names an event and never sends text of its own to the desktop.
#include <optional>
#include <string_view>

namespace korven::ipc {

struct ConnectionNotice {
  std::string_view event;  // the page's name for it
  std::string_view body;
};

// "reconnecting", "restored", "dropped" or "failed"; nothing for any other name.
std::optional<ConnectionNotice> find_connection_notice(std::string_view event);

// Later notices replace the earlier one on the desktop.
inline constexpr std::string_view kConnectionNoticeTag = "connection";

}  // namespace korven::ipc
