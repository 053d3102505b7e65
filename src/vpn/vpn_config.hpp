#pragma once
// One VLESS/REALITY server record: the argument of connect_vpn.
#include <cstdint>
#include <string>

namespace korven::vpn {

struct VpnConfig {
  std::string vless_link;
  std::string server;
  std::uint16_t port = 0;
  std::string uuid;
  std::string public_key;
  std::string short_id;
  std::string sni;

  bool operator==(const VpnConfig&) const = default;
};

}  // namespace korven::vpn
