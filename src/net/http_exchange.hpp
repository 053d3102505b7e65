#pragma once
// One request and its response, without following redirects, over the platform's HTTP client
// (libcurl in curl/; WinHTTP in windows/).
#include <chrono>
#include <memory>
#include <string>

#include "net/request.hpp"
#include "result.hpp"

namespace korven::net {

struct HopResponse {
  long status = 0;
  std::string content_type;  // "" when the response has none
  std::string location;      // the redirect target resolved against the request URL, or ""
  std::string body;          // raw bytes
};

// The client of one call: every hop of the call goes through it, so it may reuse a connection;
// nothing of it outlives the call.
struct HttpClient;
struct HttpClientDeleter {
  void operator()(HttpClient* client) const;
};
using HttpClientPtr = std::unique_ptr<HttpClient, HttpClientDeleter>;

// Failure: the client library's reason it could not be set up.
Result<HttpClientPtr> make_http_client();

// Sends `hop` on `client`. Failures carry their whole text: "Network error: ..." when no
// response head arrived or time ran out, "Failed to read response: ..." when the body broke off.
// The hop ends by `deadline` at the latest.
Result<HopResponse> exchange(HttpClient& client, const Hop& hop, const FetchOptions& options,
                             std::chrono::steady_clock::time_point deadline);

}  // namespace korven::net
