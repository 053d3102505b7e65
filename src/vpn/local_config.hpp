#pragma once
// The fixed local sing-box document built from one server record.
#include <string>

#include "vpn/vpn_config.hpp"

namespace korven::vpn {

// Compact JSON text; equal records give identical bytes.
std::string build_local_config(const VpnConfig& config);

}  // namespace korven::vpn
