/*
 * Chooses the proxy for one request and writes it in the form WinHTTP takes. One non-empty
 * variable hands the whole decision to select_proxy, whose answer is stripped to a bare host and
 * port and whose exceptions are rewritten by bypass_list; otherwise the registry's text is used as
 * it stands. Nothing read is kept here between calls.
 */
#include "net/windows/system_proxy.hpp"

#include <windows.h>

#include <array>

#include "platform/windows/win32/wide_text.hpp"

namespace korven::net {
namespace {

constexpr std::array<std::string_view, 6> kProxyVariables = {"HTTP_PROXY",  "http_proxy", "HTTPS_PROXY",
                                                             "https_proxy", "ALL_PROXY",  "all_proxy"};

// A variable set to the empty string counts as unset, so an empty HTTP_PROXY alone still leads to
// the registry.
bool any_proxy_variable(const EnvironmentLookup& environment) {
  for (std::string_view name : kProxyVariables)
    if (auto value = environment(name); value && !value->empty()) return true;
  return false;
}

constexpr wchar_t kInternetSettings[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// ProxyServer when ProxyEnable is set; "" otherwise.
std::string internet_settings_proxy() {
  DWORD enabled = 0;
  DWORD size = sizeof enabled;
  if (::RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyEnable", RRF_RT_REG_DWORD, nullptr, &enabled,
                     &size) != ERROR_SUCCESS ||
      enabled == 0)
    return {};
  size = 0;
  if (::RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyServer", RRF_RT_REG_SZ, nullptr, nullptr, &size) !=
      ERROR_SUCCESS)
    return {};
  std::wstring server(size / sizeof(wchar_t), L'\0');
  if (::RegGetValueW(HKEY_CURRENT_USER, kInternetSettings, L"ProxyServer", RRF_RT_REG_SZ, nullptr, server.data(),
                     &size) != ERROR_SUCCESS)
    return {};
  // RegGetValueW counts the terminating null in its size: "p:80" arrives as 10 bytes, so five
  // characters, and is cut here to four.
  server.resize(wcsnlen(server.c_str(), server.size()));
  return platform::windows_impl::to_utf8(server);
}

// NO_PROXY's "example.com, .example.org" as WinHTTP's "example.com;*.example.com;*.example.org".
std::string bypass_list(std::string_view no_proxy) {
  std::string list;
  while (!no_proxy.empty()) {
    const std::size_t comma = no_proxy.find(',');
    std::string_view entry = no_proxy.substr(0, comma);
    // Moved on before the entry is looked at, so skipping an empty one below still advances the
    // loop.
    no_proxy = comma == std::string_view::npos ? std::string_view() : no_proxy.substr(comma + 1);
    while (!entry.empty() && (entry.front() == ' ' || entry.front() == '\t')) entry.remove_prefix(1);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    // The dot goes, so ".example.org" gives "example.org;*.example.org", the bare host included.
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.empty()) continue;
    if (!list.empty()) list += ';';
    list += std::string(entry) + ";*." + std::string(entry);
  }
  return list;
}

}  // namespace

Result<ProxyRoute> choose_proxy(std::string_view scheme, const EnvironmentLookup& environment) {
  if (!any_proxy_variable(environment)) return ProxyRoute{internet_settings_proxy(), {}};
  const ProxyChoice choice = select_proxy(scheme, environment);
  // No proxy for this scheme means a direct connection, without falling back to the registry; "*"
  // does the same only when it is the whole list.
  if (choice.proxy.empty() || choice.no_proxy == "*") return ProxyRoute{};
  std::string_view proxy = choice.proxy;
  // WinHTTP speaks plain HTTP to its proxy and names it "host:port".
  if (proxy.starts_with("http://"))
    proxy.remove_prefix(7);
  else if (proxy.find("://") != std::string_view::npos)
    return failure("WinHTTP cannot use the proxy " + choice.proxy + " (only http:// proxies)");
  if (proxy.ends_with('/')) proxy.remove_suffix(1);
  return ProxyRoute{std::string(proxy), bypass_list(choice.no_proxy)};
}

}  // namespace korven::net
