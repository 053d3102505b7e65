#include "net/request_url.hpp"

#include <algorithm>
#include <charconv>

#include "net/url_parts.hpp"

namespace korven::net {
namespace {

enum class UrlPart { Authority, Path, Query, Fragment };

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; });
  return text;
}

bool percent_encoded_in(char c, UrlPart part) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte >= 0x7F || c == ' ' || c == '"' || c == '<' || c == '>') return true;
  switch (part) {
    case UrlPart::Path: return c == '`' || c == '{' || c == '}';
    case UrlPart::Query: return c == '\'';  // the set of http and https, whose query is special
    case UrlPart::Fragment: return c == '`';
    case UrlPart::Authority: return false;
  }
  return false;
}

bool is_scheme(std::string_view text) {
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !alpha(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

std::string wire_form(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  // The authority follows the scheme and however many slashes ("https:/host" names a host too);
  // the path starts at the first "/", "?" or "#" after it.
  std::size_t authority_start = 0;
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos && is_scheme(text.substr(0, colon))) {
    authority_start = colon + 1;
    while (authority_start < text.size() && text[authority_start] == '/') ++authority_start;
  }
  std::size_t path_start = text.find_first_of("/?#", authority_start);
  if (path_start == std::string_view::npos) path_start = text.size();

  std::string out;
  out.reserve(text.size());
  UrlPart part = UrlPart::Authority;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t' || c == '\n' || c == '\r') continue;  // dropped wherever they are (line breaks are refused before)
    if (i == path_start) part = UrlPart::Path;
    if (part == UrlPart::Path && c == '?') part = UrlPart::Query;
    if ((part == UrlPart::Path || part == UrlPart::Query) && c == '#') part = UrlPart::Fragment;
    if (part != UrlPart::Authority && percent_encoded_in(c, part)) {
      constexpr char kHex[] = "0123456789ABCDEF";
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

Result<RequestUrl> parse_request_url(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return failure("invalid URL: it contains a NUL character");
  // The standard drops line breaks silently; here they are refused, since a URL holding one is
  // most likely an attempt to smuggle a header line into the request.
  if (text.find_first_of("\r\n") != std::string_view::npos)
    return failure("invalid URL: it contains a line break (CR or LF)");
  auto parts = parse_url_parts(wire_form(text));
  if (!parts) {
    if (parts.error().problem == UrlProblem::NoScheme)
      return failure("invalid URL: a relative URL or one without a scheme; an absolute http or https URL is needed");
    return failure("invalid URL: " + parts.error().reason);
  }
  RequestUrl result;
  result.scheme = lower(parts->scheme);
  if (result.scheme != "http" && result.scheme != "https")
    return failure("the URL scheme `" + result.scheme + "` is not allowed; only http and https are");
  if (parts->host.empty()) return failure("invalid URL: it names no host");
  result.host = lower(parts->host);
  result.port = parts->port;
  result.text = std::move(parts->text);
  return result;
}

bool same_origin(const RequestUrl& a, const RequestUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace korven::net
