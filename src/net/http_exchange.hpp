#pragma once
// One request and its response over libcurl, without following redirects.
#include <curl/curl.h>

#include <chrono>
#include <string>

#include "net/fetch_api.hpp"
#include "net/redirect_policy.hpp"
#include "result.hpp"

namespace korven::net {

struct HopResponse {
  long status = 0;
  std::string content_type;  // "" when the response has none
  std::string location;      // the redirect target resolved against the request URL, or ""
  std::string body;          // raw bytes
};

// Sends `hop` on `handle` (reset first, so one handle serves every hop of a call and may
// reuse its connection). Failures carry their whole text: "Network error: ..." when no
// response head arrived or time ran out, "Failed to read response: ..." when the body broke off.
// The hop ends by `deadline` at the latest.
Result<HopResponse> exchange(CURL* handle, const Hop& hop, const FetchOptions& options,
                             std::chrono::steady_clock::time_point deadline);

}  // namespace korven::net
