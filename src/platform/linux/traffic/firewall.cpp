#include "platform/linux/traffic/firewall.hpp"

#include <nftables/libnftables.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace korven::platform::linux_impl {
namespace {

// The ranges the local document's ip_is_private rule sends direct (private, link-local,
// multicast); loopback goes by interface.
constexpr std::string_view kDirectIpv4 =
    "10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16, 169.254.0.0/16, 224.0.0.0/4, 255.255.255.255";
constexpr std::string_view kDirectIpv6 = "fc00::/7, fe80::/10, ff00::/8";

constexpr std::string_view kTablePrefix = "korven_block_";

// One nftables context per call: each call is one transaction, all or nothing. Answers the
// output.
Result<std::string> run_nft(const std::string& commands) {
  std::unique_ptr<nft_ctx, void (*)(nft_ctx*)> context(nft_ctx_new(NFT_CTX_DEFAULT), nft_ctx_free);
  if (!context) return failure("nftables could not be opened");
  nft_ctx_buffer_output(context.get());
  nft_ctx_buffer_error(context.get());
  if (nft_run_cmd_from_buffer(context.get(), commands.c_str()) == 0)
    return std::string(nft_ctx_get_output_buffer(context.get()));
  std::string error = nft_ctx_get_error_buffer(context.get());
  while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
  return failure(error.empty() ? std::string("nftables refused the rules") : error);
}

// Per process and per install: two connections never share a table.
std::string fresh_table_name() {
  static std::atomic<unsigned> counter = 0;
  return std::string(kTablePrefix) + std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

// Whether process `pid` still runs: a zombie (ended, not yet reaped by its parent) does not.
bool still_runs(pid_t pid) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}

}  // namespace

bool is_interface_name(std::string_view name) {
  if (name.empty() || name.size() > 15) return false;
  for (const char c : name) {
    const bool allowed =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

std::string traffic_block_ruleset(std::string_view table, std::string_view tunnel_device, std::uint32_t mark) {
  char mark_text[16];
  std::snprintf(mark_text, sizeof mark_text, "%#x", mark);
  // Name servers are reached only through the tunnel (the engine's own lookups carry its mark),
  // also one on the local network: a lookup there would name every site in clear.
  std::string rules;
  rules += "table inet " + std::string(table) + " {\n";
  rules += "  chain output {\n";
  rules += "    type filter hook output priority filter; policy drop;\n";
  rules += "    oifname \"lo\" accept\n";
  rules += "    oifname \"" + std::string(tunnel_device) + "\" accept\n";
  rules += "    meta mark " + std::string(mark_text) + " counter accept\n";  // counted: tests see it used
  rules += "    meta l4proto { tcp, udp } th dport 53 drop\n";
  rules += "    udp sport 68 udp dport 67 accept\n";
  rules += "    udp sport 546 udp dport 547 accept\n";
  rules +=
      "    icmpv6 type { nd-router-solicit, nd-router-advert, nd-neighbor-solicit, nd-neighbor-advert, "
      "nd-redirect, mld-listener-report, mld2-listener-report } accept\n";
  rules += "    ip daddr { " + std::string(kDirectIpv4) + " } accept\n";
  rules += "    ip6 daddr { " + std::string(kDirectIpv6) + " } accept\n";
  rules += "  }\n}\n";
  return rules;
}

Result<std::unique_ptr<TrafficBlock>> TrafficBlock::install(std::string_view tunnel_device, std::uint32_t mark) {
  if (!is_interface_name(tunnel_device))
    return failure("cannot block traffic outside the tunnel: \"" + std::string(tunnel_device) +
                   "\" is not an interface name");
  std::string table = fresh_table_name();
  // One transaction: the table comes with all its rules or not at all.
  if (auto installed = run_nft(traffic_block_ruleset(table, tunnel_device, mark)); !installed)
    return failure("cannot block traffic outside the tunnel: " + installed.error());
  return std::unique_ptr<TrafficBlock>(new TrafficBlock(std::move(table)));
}

Result<void> TrafficBlock::remove() {
  if (removed_) return {};
  auto removed = run_nft("delete table inet " + table_ + "\n");
  if (!removed)
    return failure("cannot remove the block of traffic outside the tunnel (" + table_ + "): " + removed.error());
  removed_ = true;
  return {};
}

Result<void> remove_orphaned_blocks() {
  auto listing = run_nft("list tables inet\n");
  if (!listing) return failure(listing.error());
  Result<void> outcome;
  std::istringstream lines(*listing);
  for (std::string line; std::getline(lines, line);) {
    const std::string_view prefix = "table inet ";
    if (!line.starts_with(prefix)) continue;
    const std::string table = line.substr(prefix.size());
    if (!table.starts_with(kTablePrefix)) continue;
    // korven_block_PID_N: the process that installed it.
    const std::string_view rest = std::string_view(table).substr(kTablePrefix.size());
    pid_t owner = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), owner);
    if (error != std::errc{} || end == rest.data() + rest.size() || *end != '_' || owner <= 0) continue;
    if (still_runs(owner)) continue;
    if (auto removed = run_nft("delete table inet " + table + "\n"); !removed && outcome)
      outcome = failure("cannot remove the block left by process " + std::to_string(owner) + ": " + removed.error());
  }
  return outcome;
}

TrafficBlock::~TrafficBlock() {
  if (remove()) return;
  ::usleep(100'000);
  if (auto again = remove(); !again) std::fprintf(stderr, "KORVEN: %s\n", again.error().c_str());
}

}  // namespace korven::platform::linux_impl
