#pragma once
// The platform's URL parser (libcurl's in curl/; WinHTTP's in windows/) under the request checks.
#include <expected>
#include <string>

namespace korven::net {

struct UrlParts {
  std::string text;    // the whole URL as the parser normalised it
  std::string scheme;  // as written
  std::string host;    // "" when the URL names none
  long port = 0;       // explicit, or the scheme's default
};

enum class UrlProblem { NoScheme, Invalid };
struct UrlParseError {
  UrlProblem problem;
  std::string reason;  // the parser's own description
};

// `wire` is an absolute URL in wire form. A scheme other than http and https is not refused
// here: the caller names it in its refusal.
std::expected<UrlParts, UrlParseError> parse_url_parts(const std::string& wire);

}  // namespace korven::net
