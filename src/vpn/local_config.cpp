#include "vpn/local_config.hpp"

namespace korven::vpn {

std::string build_local_config(const VpnConfig&) { return "{}"; }

}  // namespace korven::vpn
