#include "net/http_method.hpp"

#include <glib.h>

#include <array>
#include <utility>

#include "platform/glib_handle.hpp"

namespace korven::net {
namespace {

constexpr std::array<std::pair<HttpMethod, std::string_view>, 4> kMethods = {{
    {HttpMethod::Get, "GET"},
    {HttpMethod::Post, "POST"},
    {HttpMethod::Put, "PUT"},
    {HttpMethod::Delete, "DELETE"},
}};

}  // namespace

std::optional<HttpMethod> parse_http_method(std::string_view text) {
  // Not ASCII-only: full case mapping can turn other letters into ASCII ones, so a text is
  // compared the way it would be after a Unicode-aware upper-casing. Text that is not UTF-8
  // cannot name a method.
  if (!g_utf8_validate_len(text.data(), static_cast<gsize>(text.size()), nullptr)) return std::nullopt;
  const platform::GCharPtr upper(g_utf8_strup(text.data(), static_cast<gssize>(text.size())));
  const std::string_view upper_text(upper.get());
  for (const auto& [method, name] : kMethods)
    if (upper_text == name) return method;
  return std::nullopt;
}

std::string_view method_name(HttpMethod method) {
  for (const auto& [candidate, name] : kMethods)
    if (candidate == method) return name;
  return "GET";
}

}  // namespace korven::net
