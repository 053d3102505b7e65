/*
 * Decides which statuses redirect and builds the next request from the last one. The new hop
 * starts as a full copy; the status may then strip method and body, a change of origin strips
 * credentials, and a body still present is tested against a downgrade to http.
 */
#include "net/redirect_policy.hpp"

#include <algorithm>
#include <array>

#include "net/header_lines.hpp"

namespace korven::net {
namespace {

constexpr std::array<std::string_view, 4> kBodyHeaders = {"Content-Type", "Content-Length", "Content-Encoding",
                                                          "Transfer-Encoding"};
// The page's API key travels in X-API-Key.
constexpr std::array<std::string_view, 4> kCredentialHeaders = {"Authorization", "Cookie", "Proxy-Authorization",
                                                                "X-API-Key"};

template <std::size_t N>
void remove_headers(HeaderList& headers, const std::array<std::string_view, N>& names) {
  std::erase_if(headers, [&names](const auto& header) {
    return std::any_of(names.begin(), names.end(),
                       [&header](std::string_view name) { return same_header_name(header.first, name); });
  });
}

}  // namespace

bool is_followed_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Result<Hop> redirected_hop(const Hop& from, long status, std::string_view location) {
  auto target = parse_request_url(location);
  if (!target) return failure("redirect refused: " + target.error());
  Hop next = from;
  next.url = std::move(*target);
  // Has to run before the downgrade test below: a POST answered with 303 from https to http has
  // lost its body by then and goes on as a GET, while the same POST answered with 307 is refused.
  if (status == 301 || status == 302 || status == 303) {
    next.method = HttpMethod::Get;
    next.body.reset();
    remove_headers(next.headers, kBodyHeaders);
  }
  // Moving from https to http on the same host already counts as another origin.
  if (!same_origin(from.url, next.url)) remove_headers(next.headers, kCredentialHeaders);
  // What was sent encrypted (a password, say) never goes on in clear text.
  if (next.body && from.url.scheme == "https" && next.url.scheme == "http")
    return failure("redirect refused: a request body is not sent on from https to http");
  return next;
}

}  // namespace korven::net
