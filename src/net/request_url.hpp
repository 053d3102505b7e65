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

// The URL as a WHATWG URL parser would send it: leading and trailing C0 controls and spaces
// trimmed, tabs and line breaks dropped, and in path, query and fragment the bytes outside
// printable ASCII (non-ASCII UTF-8 among them), spaces, quotes and angle brackets (and the few
// more each part names) percent-encoded. Existing escapes are kept as they are; the page puts
// its values into URLs unencoded.
std::string wire_form(std::string_view text);

// Fails with a reason for a relative URL, a URL without host, a scheme other than http and
// https (libcurl would otherwise read file:// and a dozen other protocols, or guess a scheme
// for a bare host name), for text libcurl's URL parser rejects, and for a host that holds a
// control character, a blank or a delimiter once its escapes are decoded. The text is taken in
// its wire form first.
Result<RequestUrl> parse_request_url(std::string_view text);

// Whether two URLs have the same origin: scheme, host and port (credentials go no further).
bool same_origin(const RequestUrl& a, const RequestUrl& b);

}  // namespace korven::net
