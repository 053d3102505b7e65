/*
 * Carries a page's request through to its final response. The request is checked and turned into a
 * first hop; a loop then sends the hop and either decodes the body and returns, or replaces the
 * hop with the redirected one and goes round again. Client, options and deadline are shared by
 * every hop.
 */
#include "net/fetch_api.hpp"

#include "net/charset_decoding.hpp"
#include "net/header_lines.hpp"
#include "net/http_exchange.hpp"
#include "net/redirect_policy.hpp"

namespace korven::net {
namespace {

// Everything the page asked for, checked before a connection is opened.
Result<Hop> first_hop(const FetchRequest& request) {
  Hop hop;
  auto method = parse_http_method(request.method);
  if (!method) return failure("Unsupported HTTP method: " + request.method);
  hop.method = *method;
  if (request.headers) {
    for (const auto& [name, value] : *request.headers)
      if (auto checked = check_header(name, value); !checked) return failure("Network error: " + checked.error());
    hop.headers = *request.headers;
  }
  auto url = parse_request_url(request.url);
  if (!url) return failure("Network error: " + url.error());
  hop.url = std::move(*url);
  hop.body = request.body;
  return hop;
}

}  // namespace

Result<FetchResponse> fetch(const FetchRequest& request, const FetchOptions& options) {
  // One handle per call: no connection, cookie or cache outlives it.
  auto client = make_http_client();
  if (!client) return failure("Failed to create HTTP client: " + client.error());
  auto hop = first_hop(request);
  if (!hop) return failure(hop.error());

  // Fixed once before the loop, so redirects share one time budget: with the default 120 seconds,
  // a first hop that takes 50 leaves 70 for the rest.
  const auto deadline = std::chrono::steady_clock::now() + options.limits.total_timeout;
  for (int redirects = 0;; ++redirects) {
    auto response = exchange(**client, *hop, options, deadline);
    if (!response) return failure(response.error());
    if (!is_followed_redirect(response->status) || response->location.empty())
      return FetchResponse{response->status, decode_body(response->body, charset_of(response->content_type))};
    // Tested after the response is in: with a limit of 10, the eleventh redirect arrives when
    // redirects is 10 and fails, so one call makes at most 11 exchanges.
    if (redirects == kMaxRedirects)
      return failure("Network error: too many redirects (more than " + std::to_string(kMaxRedirects) + ")");
    auto next = redirected_hop(*hop, response->status, response->location);
    if (!next) return failure("Network error: " + next.error());
    hop = std::move(next);
  }
}

Result<FetchResponse> fetch_api(const FetchRequest& request) { return fetch(request, FetchOptions{}); }

}  // namespace korven::net
