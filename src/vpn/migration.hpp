#pragma once
// Rewrites a server-supplied sing-box document to the schema the shipped sing-box reads.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korven::vpn {

// Never fails: text that is not JSON comes back unchanged. With `socket_mark`, the engine marks
// every socket it opens with it (`route.default_mark`, set whatever the document says): the block
// of traffic outside the tunnel lets that mark alone through, so the mark is the program's choice,
// never the document's.
std::string migrate_server_config(std::string_view document, std::optional<std::uint32_t> socket_mark = std::nullopt);

}  // namespace korven::vpn
