#include "vpn/local_config.hpp"

#include "json.hpp"
#include "platform/tunnel_device.hpp"

namespace korven::vpn {
namespace {

// The resolvers are reached through the VLESS outbound: dialled directly, every lookup would leave
// the machine in clear beside the tunnel. Only the server's own name, which must be known before
// the tunnel exists, is looked up through the system's resolver ("local").
Json dns_section() {
  Json servers = Json::array();
  servers.push_back(
      {{"type", "udp"}, {"tag", "google"}, {"server", "8.8.8.8"}, {"server_port", 53}, {"detour", "proxy"}});
  servers.push_back(
      {{"type", "udp"}, {"tag", "cloudflare"}, {"server", "1.1.1.1"}, {"server_port", 53}, {"detour", "proxy"}});
  servers.push_back({{"type", "local"}, {"tag", "local"}});
  return {{"servers", std::move(servers)}, {"strategy", "prefer_ipv4"}};
}

Json tun_inbound() {
  return {{"type", "tun"},
          {"tag", "tun-in"},
          {"interface_name", platform::kTunnelDevice},
          // An IPv6 address (a private range) as well, so that auto_route takes IPv6 into the
          // device too rather than leaving it on the ordinary interface.
          {"address", Json::array({"172.19.0.1/30", "fdfe:dcba:9876::1/126"})},
          {"mtu", 1400},
          {"auto_route", true},
          {"strict_route", false},
          {"stack", "system"},
          {"sniff", true},
          {"sniff_override_destination", true}};
}

Json vless_outbound(const VpnConfig& config) {
  Json tls = {{"enabled", true},
              {"server_name", config.sni},
              {"utls", {{"enabled", true}, {"fingerprint", "chrome"}}},
              {"reality", {{"enabled", true}, {"public_key", config.public_key}, {"short_id", config.short_id}}}};
  return {{"type", "vless"},
          {"tag", "proxy"},
          {"server", config.server},
          {"server_port", config.port},
          {"domain_resolver", "local"},  // the resolvers themselves go through this outbound
          {"uuid", config.uuid},
          {"flow", "xtls-rprx-vision"},
          {"tls", std::move(tls)}};
}

Json route_section() {
  Json rules = Json::array();
  rules.push_back({{"action", "hijack-dns"}, {"protocol", "dns"}});
  rules.push_back({{"ip_cidr", Json::array({"127.0.0.0/8", "::1/128"})}, {"outbound", "direct"}});
  rules.push_back({{"ip_is_private", true}, {"outbound", "direct"}});
  rules.push_back({{"action", "reject"}, {"protocol", "quic"}});
  Json route = {{"auto_detect_interface", true}, {"default_domain_resolver", "google"}};
  // Marks the engine's own sockets: the firewall that holds traffic to the tunnel lets them by.
  if constexpr (platform::kEngineMarksSockets) route["default_mark"] = platform::kEngineRoutingMark;
  route["final"] = "proxy";
  route["rules"] = std::move(rules);
  return route;
}

}  // namespace

std::string build_local_config(const VpnConfig& config) {
  Json outbounds = Json::array();
  outbounds.push_back(vless_outbound(config));
  outbounds.push_back({{"type", "direct"}, {"tag", "direct"}});

  const Json document = {{"log", {{"level", "info"}, {"timestamp", true}}},
                         {"dns", dns_section()},
                         {"inbounds", Json::array({tun_inbound()})},
                         {"outbounds", std::move(outbounds)},
                         {"route", route_section()}};
  // Records decoded from JSON hold valid UTF-8; a malformed sequence from any other caller is
  // replaced rather than aborting the build of the document.
  return document.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace korven::vpn
