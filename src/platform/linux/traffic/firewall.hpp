#pragma once
// The block that keeps traffic inside the tunnel: an nftables table of its own, one per
// connection, that drops every packet leaving the machine except through the TUN device, on
// loopback, from the engine's own marked sockets, to the private ranges the engine sends direct
// (name servers there excepted), and DHCP and IPv6 neighbour discovery. IPv4 and IPv6 alike. It
// outlives the engine on purpose: while the engine is down, nothing leaves beside the tunnel.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "result.hpp"

namespace korven::platform::linux_impl {

class TrafficBlock {
 public:
  // Installs the table for traffic leaving through `tunnel_device` (an interface name, checked)
  // and the engine's sockets marked `mark`. Nothing is left behind when it fails.
  static Result<std::unique_ptr<TrafficBlock>> install(std::string_view tunnel_device, std::uint32_t mark);
  ~TrafficBlock();  // removes the table (tried again once if the first try fails)
  TrafficBlock(const TrafficBlock&) = delete;
  TrafficBlock& operator=(const TrafficBlock&) = delete;

  // Removes the table now; the failure text when it could not be removed.
  Result<void> remove();
  const std::string& table() const { return table_; }

 private:
  explicit TrafficBlock(std::string table) : table_(std::move(table)) {}
  std::string table_;
  bool removed_ = false;
};

// Removes the blocks whose process has ended without removing them (a killed program or
// helper): the next start takes over. Blocks of running processes are left alone.
Result<void> remove_orphaned_blocks();

// The ruleset text install() hands to nftables (for the tests).
std::string traffic_block_ruleset(std::string_view table, std::string_view tunnel_device, std::uint32_t mark);
// Whether `name` may be used as an interface name in a ruleset: 1 to 15 of [A-Za-z0-9_.-].
bool is_interface_name(std::string_view name);

}  // namespace korven::platform::linux_impl
