#include "net/url_parts.hpp"

#include <windows.h>
#include <winhttp.h>

#include <charconv>

#include "net/ascii_case.hpp"
#include "net/windows/handles.hpp"
#include "platform/windows/win32/wide_text.hpp"

namespace korven::net {
namespace {

using platform::windows_impl::to_utf8;
using platform::windows_impl::to_wide;

// The scheme as written before the first ":", or "" when the text starts with none.
std::string scheme_of(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alpha && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
  }
  return url.substr(0, colon);
}

// A host WinHTTP would take but no URL parser should: blanks, controls and delimiters.
bool is_valid_host(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || std::string_view("<>\"{}|\\^`%#?/@").find(c) != std::string_view::npos)
      return false;
  }
  return true;
}

}  // namespace

std::expected<UrlParts, UrlParseError> parse_url_parts(const std::string& wire) {
  UrlParts parts;
  parts.scheme = scheme_of(wire);
  if (parts.scheme.empty()) return std::unexpected(UrlParseError{UrlProblem::NoScheme, "no scheme"});
  const std::string lowered = ascii_lower(parts.scheme);
  // WinHTTP cracks http and https only; the caller refuses the others by their name.
  if (lowered != "http" && lowered != "https") return parts;

  // As a web URL parser reads http and https: any number of slashes (or backslashes) after the
  // scheme introduce the host. WinHTTP wants exactly two.
  std::size_t rest = parts.scheme.size() + 1;
  while (rest < wire.size() && (wire[rest] == '/' || wire[rest] == '\\')) ++rest;
  const std::wstring url = to_wide(lowered + "://" + wire.substr(rest));
  URL_COMPONENTS components{};
  components.dwStructSize = sizeof components;
  components.dwHostNameLength = static_cast<DWORD>(-1);
  components.dwUrlPathLength = static_cast<DWORD>(-1);
  components.dwExtraInfoLength = static_cast<DWORD>(-1);
  components.dwSchemeLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &components))
    return std::unexpected(UrlParseError{UrlProblem::Invalid, winhttp_error_text(::GetLastError())});
  parts.host = to_utf8(std::wstring_view(components.lpszHostName, components.dwHostNameLength));
  parts.port = components.nPort;
  // An IPv6 literal is taken from the text itself: not every WinHTTP returns it whole.
  const std::string after_scheme = wire.substr(rest);
  const std::string authority = after_scheme.substr(0, after_scheme.find_first_of("/?#"));
  const std::string host_and_port =
      authority.substr(authority.rfind('@') == std::string::npos ? 0 : authority.rfind('@') + 1);
  if (host_and_port.starts_with("[")) {
    const std::size_t close = host_and_port.find(']');
    if (close == std::string::npos) return std::unexpected(UrlParseError{UrlProblem::Invalid, "unclosed IPv6 address"});
    parts.host = host_and_port.substr(0, close + 1);
    const std::string port = host_and_port.substr(close + 1);
    if (port.size() > 1 && port.front() == ':') {
      long number = 0;
      const auto [end, error] = std::from_chars(port.data() + 1, port.data() + port.size(), number);
      if (error != std::errc{} || end != port.data() + port.size() || number > 65535)
        return std::unexpected(UrlParseError{UrlProblem::Invalid, "bad port `" + port.substr(1) + "`"});
      parts.port = number;
    } else if (!port.empty() && port != ":") {
      return std::unexpected(UrlParseError{UrlProblem::Invalid, "text after the IPv6 address"});
    }
  } else if (!is_valid_host(parts.host)) {
    return std::unexpected(UrlParseError{UrlProblem::Invalid, "bad host name `" + parts.host + "`"});
  }
  std::wstring path(components.lpszUrlPath, components.dwUrlPathLength);
  if (path.empty()) path = L"/";
  // The fragment stays with the client; the query goes along.
  std::wstring extra(components.lpszExtraInfo, components.dwExtraInfoLength);
  if (const std::size_t hash = extra.find(L'#'); hash != std::wstring::npos) extra.resize(hash);
  const bool default_port = (lowered == "http" && parts.port == 80) || (lowered == "https" && parts.port == 443);
  // Scheme and host are case-blind: written in lower case.
  parts.text = lowered + "://" + ascii_lower(parts.host) + (default_port ? "" : ":" + std::to_string(parts.port)) +
               to_utf8(path + extra);
  return parts;
}

}  // namespace korven::net
