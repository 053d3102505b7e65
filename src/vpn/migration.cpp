#include "vpn/migration.hpp"

namespace korven::vpn {

std::string migrate_server_config(std::string_view document) { return std::string(document); }

}  // namespace korven::vpn
