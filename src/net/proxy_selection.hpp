#pragma once
// Which proxy a request goes through, from the usual proxy environment variables.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korven::net {

// Reads one environment variable; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

EnvironmentLookup process_environment();

struct ProxyChoice {
  std::string proxy;     // "" for a direct connection
  std::string no_proxy;  // hosts that bypass `proxy`, in libcurl's NO_PROXY syntax
};

// HTTP_PROXY or http_proxy for http URLs, HTTPS_PROXY or https_proxy for https URLs, else
// ALL_PROXY or all_proxy; the upper-case spelling wins, an empty value counts as unset.
// NO_PROXY or no_proxy lists the hosts that bypass it. HTTP_PROXY is ignored when
// REQUEST_METHOD is set, as in a CGI program, where it is a request header in disguise.
ProxyChoice select_proxy(std::string_view scheme, const EnvironmentLookup& environment);

}  // namespace korven::net
