#pragma once
// Rewrites a server-supplied sing-box document to the schema the shipped sing-box reads.
#include <string>
#include <string_view>

namespace korven::vpn {

// Never fails: text that is not JSON comes back unchanged.
std::string migrate_server_config(std::string_view document);

}  // namespace korven::vpn
