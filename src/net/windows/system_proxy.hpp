#pragma once
// The proxy of one request on Windows: the proxy environment variables as elsewhere, or, when
// none of them is set, the current user's Internet Settings (ProxyEnable and ProxyServer).
#include <string>
#include <string_view>

#include "net/proxy_selection.hpp"
#include "result.hpp"

namespace korven::net {

struct ProxyRoute {
  std::string proxy;   // WinHTTP's proxy list ("host:port", "http=host:port;https=..."); "" for none
  std::string bypass;  // WinHTTP's bypass list ("host;*.host"); "" for none
};

// Failure: a proxy WinHTTP cannot speak (SOCKS).
Result<ProxyRoute> choose_proxy(std::string_view scheme, const EnvironmentLookup& environment);

}  // namespace korven::net
