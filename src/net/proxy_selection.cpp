/*
 * Picks a proxy by URL scheme from environment variables, with a general one as fallback.
 * Variables are read through the lookup passed in, so the selection itself does not touch the
 * process environment.
 */
#include "net/proxy_selection.hpp"

#include <cstdlib>

namespace korven::net {
namespace {

// The first of the spellings that is set to something.
std::string first_set(const EnvironmentLookup& environment, std::string_view upper, std::string_view lower,
                      bool upper_allowed = true) {
  if (upper_allowed)
    if (auto value = environment(upper); value && !value->empty()) return *value;
  if (auto value = environment(lower); value && !value->empty()) return *value;
  return {};
}

}  // namespace

EnvironmentLookup process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  };
}

ProxyChoice select_proxy(std::string_view scheme, const EnvironmentLookup& environment) {
  ProxyChoice choice;
  if (scheme == "https") {
    choice.proxy = first_set(environment, "HTTPS_PROXY", "https_proxy");
  } else {
    // Presence alone counts here, even with an empty value. The lower-case http_proxy is still
    // read, and the fallback after it.
    const bool cgi = environment("REQUEST_METHOD").has_value();
    choice.proxy = first_set(environment, "HTTP_PROXY", "http_proxy", !cgi);
  }
  if (choice.proxy.empty()) choice.proxy = first_set(environment, "ALL_PROXY", "all_proxy");
  if (!choice.proxy.empty()) choice.no_proxy = first_set(environment, "NO_PROXY", "no_proxy");
  return choice;
}

}  // namespace korven::net
