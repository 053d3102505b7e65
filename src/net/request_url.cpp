#include "net/request_url.hpp"

#include <algorithm>
#include <charconv>

#include "net/curl_handle.hpp"

namespace korven::net {
namespace {

Result<std::string> url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
  char* raw = nullptr;
  const CURLUcode code = curl_url_get(url, part, &raw, flags);
  const CurlText owned(raw);
  if (code != CURLUE_OK) return failure(curl_url_strerror(code));
  return std::string(raw);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; });
  return text;
}

}  // namespace

Result<RequestUrl> parse_request_url(std::string_view text) {
  const CurlUrl url(curl_url());
  if (!url) return failure("out of memory while parsing the URL");
  const std::string copy(text);
  if (copy.find('\0') != std::string::npos) return failure("invalid URL: it contains a NUL character");
  // No CURLU_GUESS_SCHEME and no CURLU_DEFAULT_SCHEME: a URL must name its scheme.
  const CURLUcode parsed = curl_url_set(url.get(), CURLUPART_URL, copy.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (parsed == CURLUE_BAD_SCHEME || parsed == CURLUE_NO_SCHEME)
    return failure("invalid URL: a relative URL or one without a scheme; an absolute http or https URL is needed");
  if (parsed != CURLUE_OK) return failure(std::string("invalid URL: ") + curl_url_strerror(parsed));

  RequestUrl result;
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  if (!scheme) return failure("invalid URL: " + scheme.error());
  result.scheme = lower(*scheme);
  if (result.scheme != "http" && result.scheme != "https")
    return failure("the URL scheme `" + result.scheme + "` is not allowed; only http and https are");
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (!host || host->empty()) return failure("invalid URL: it names no host");
  result.host = lower(*host);
  auto port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!port) return failure("invalid URL: " + port.error());
  std::from_chars(port->data(), port->data() + port->size(), result.port);
  auto whole = url_part(url.get(), CURLUPART_URL);
  if (!whole) return failure("invalid URL: " + whole.error());
  result.text = std::move(*whole);
  return result;
}

bool same_authority(const RequestUrl& a, const RequestUrl& b) { return a.host == b.host && a.port == b.port; }

}  // namespace korven::net
