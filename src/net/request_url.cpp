#include "net/request_url.hpp"

#include <algorithm>
#include <charconv>

#include "net/ascii_case.hpp"
#include "net/url_parts.hpp"

namespace korven::net {
namespace {

enum class UrlPart { Authority, Path, Query, Fragment };

bool percent_encoded_in(char c, UrlPart part) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte >= 0x7F || c == ' ' || c == '"' || c == '<' || c == '>') return true;
  switch (part) {
    case UrlPart::Path:
      return c == '`' || c == '{' || c == '}';
    case UrlPart::Query:
      return c == '\'';  // the set of http and https, whose query is special
    case UrlPart::Fragment:
      return c == '`';
    case UrlPart::Authority:
      return false;
  }
  return false;
}

bool is_scheme(std::string_view text) {
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (text.empty() || !alpha(text.front())) return false;
  return std::all_of(text.begin(), text.end(),
                     [&](char c) { return alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; });
}

// A host name as the URL parser gives it back, its escapes decoded: none of the code points the
// URL standard forbids in a domain (controls, blanks, DEL and the delimiters). An IPv6 address
// comes in brackets and has been checked by the parser.
bool is_allowed_host(std::string_view host) {
  if (host.starts_with('[')) return true;
  return std::none_of(host.begin(), host.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F || std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos;
  });
}

}  // namespace

std::string wire_form(std::string_view given) {
  while (!given.empty() && static_cast<unsigned char>(given.front()) <= 0x20) given.remove_prefix(1);
  while (!given.empty() && static_cast<unsigned char>(given.back()) <= 0x20) given.remove_suffix(1);
  // Tabs and line breaks go before the text is read at all: "ht\ttp:" is a scheme too.
  std::string kept(given);
  std::erase_if(kept, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  const std::string_view text = kept;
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
  result.scheme = ascii_lower(parts->scheme);
  if (result.scheme != "http" && result.scheme != "https")
    return failure("the URL scheme `" + result.scheme + "` is not allowed; only http and https are");
  if (parts->host.empty()) return failure("invalid URL: it names no host");
  if (!is_allowed_host(parts->host))
    return failure("invalid URL: its host holds a control character, a blank or a delimiter");
  result.host = ascii_lower(parts->host);
  result.port = parts->port;
  result.text = std::move(parts->text);
  return result;
}

bool same_origin(const RequestUrl& a, const RequestUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace korven::net
