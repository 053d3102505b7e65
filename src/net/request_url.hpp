#pragma once
// Absolute http and https URLs: the only ones a request, or any redirect of it, may reach.
#include <string>
#include <string_view>

#include "result.hpp"

namespace korven::net {

struct RequestUrl {
  std::string text;    // normalised, as handed to libcurl
  std::string scheme;  // "http" or "https", lower case
  std::string host;    // lower case
  long port = 0;       // explicit, or the scheme's default
};

// Fails with a reason for a relative URL, a URL without host, a scheme other than http and
// https (libcurl would otherwise read file:// and a dozen other protocols, or guess a scheme
// for a bare host name), and for text libcurl's URL parser rejects.
Result<RequestUrl> parse_request_url(std::string_view text);

// Whether two URLs reach the same host and port (credentials go no further than that).
bool same_authority(const RequestUrl& a, const RequestUrl& b);

}  // namespace korven::net
