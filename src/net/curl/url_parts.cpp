/*
 * Splits an absolute URL into scheme, host, port and normalised text with libcurl's URL parser.
 * One handle takes the whole URL first, then each component is read back from it through a shared
 * helper that turns curl codes into parse errors.
 */
#include "net/url_parts.hpp"

#include <charconv>

#include "net/curl/handles.hpp"

namespace korven::net {
namespace {

std::expected<std::string, UrlParseError> url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* raw = nullptr;
  const CURLUcode code = curl_url_get(url, part, &raw, flags);
  // Taken over before the code is checked, so neither return path leaves the string without an
  // owner.
  const CurlText owned(raw);
  if (code != CURLUE_OK) return std::unexpected(UrlParseError{UrlProblem::Invalid, curl_url_strerror(code)});
  return std::string(raw);
}

}  // namespace

std::expected<UrlParts, UrlParseError> parse_url_parts(const std::string& wire) {
  const CurlUrl url(curl_url());
  if (!url) return std::unexpected(UrlParseError{UrlProblem::Invalid, "out of memory while parsing the URL"});
  // No CURLU_GUESS_SCHEME and no CURLU_DEFAULT_SCHEME: a URL must name its scheme.
  const CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, wire.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (parsed == CURLUE_BAD_SCHEME || parsed == CURLUE_NO_SCHEME)
    return std::unexpected(UrlParseError{UrlProblem::NoScheme, curl_url_strerror(parsed)});
  if (parsed != CURLUE_OK) return std::unexpected(UrlParseError{UrlProblem::Invalid, curl_url_strerror(parsed)});

  UrlParts parts;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme) return std::unexpected(scheme.error());
  parts.scheme = std::move(*scheme);
  // The rest may be missing for a scheme the caller refuses anyway; http and https have them all.
  if (auto host = url_part(url.get(), CURLUPART_HOST)) parts.host = std::move(*host);
  // The flag makes libcurl supply the scheme's default when the URL writes no port: an https URL
  // without one gives 443. If there is no port to read, parts.port stays 0.
  if (auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT))
    std::from_chars(port->data(), port->data() + port->size(), parts.port);
  auto whole = url_part(url.get(), CURLUPART_URL);
  if (!whole) return std::unexpected(whole.error());
  parts.text = std::move(*whole);
  return parts;
}

}  // namespace korven::net
