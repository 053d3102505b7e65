#pragma once
// How a request changes when a server redirects it.
#include <string_view>

#include "net/request.hpp"
#include "result.hpp"

namespace korven::net {

// At most this many redirects are followed; the next one fails the request.
inline constexpr int kMaxRedirects = 10;

// 301, 302, 303, 307 and 308 are followed; any other status (300, 304, ...) is the result.
bool is_followed_redirect(long status);

// The request that follows `from` to `location` (already resolved against `from`'s URL):
// - 301, 302 and 303 continue as GET without body or the headers that described it;
//   307 and 308 repeat the method and body;
// - credentials (Authorization, Cookie, Proxy-Authorization, X-API-Key) are not carried to
//   another origin (scheme, host or port);
// - a body is never sent on from https to http: such a redirect fails;
// - a target that is not an http or https URL fails.
Result<Hop> redirected_hop(const Hop& from, long status, std::string_view location);

}  // namespace korven::net
