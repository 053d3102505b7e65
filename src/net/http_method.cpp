#include "net/http_method.hpp"

#include <array>
#include <utility>

#include "net/unicode_upper.hpp"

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
  const std::optional<std::string> upper = unicode_upper(text);
  if (!upper) return std::nullopt;
  for (const auto& [method, name] : kMethods)
    if (*upper == name) return method;
  return std::nullopt;
}

std::string_view method_name(HttpMethod method) {
  for (const auto& [candidate, name] : kMethods)
    if (candidate == method) return name;
  return "GET";
}

}  // namespace korven::net
