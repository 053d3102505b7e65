#include "net/url_parts.hpp"

#include <windows.h>
#include <winhttp.h>

#include "net/windows/winhttp_error.hpp"
#include "platform/windows/wide_text.hpp"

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

}  // namespace

std::expected<UrlParts, UrlParseError> parse_url_parts(const std::string& wire) {
  UrlParts parts;
  parts.scheme = scheme_of(wire);
  if (parts.scheme.empty()) return std::unexpected(UrlParseError{UrlProblem::NoScheme, "no scheme"});
  std::string lowered = parts.scheme;
  for (char& c : lowered) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
  // WinHTTP cracks http and https only; the caller refuses the others by their name.
  if (lowered != "http" && lowered != "https") return parts;

  const std::wstring url = to_wide(wire);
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
  std::wstring path(components.lpszUrlPath, components.dwUrlPathLength);
  if (path.empty()) path = L"/";
  // The fragment stays with the client; the query goes along.
  std::wstring extra(components.lpszExtraInfo, components.dwExtraInfoLength);
  if (const std::size_t hash = extra.find(L'#'); hash != std::wstring::npos) extra.resize(hash);
  const bool default_port = (lowered == "http" && parts.port == 80) || (lowered == "https" && parts.port == 443);
  std::string host = parts.host;
  if (host.find(':') != std::string::npos && !host.starts_with("[")) host = "[" + host + "]";
  parts.text = lowered + "://" + host + (default_port ? "" : ":" + std::to_string(parts.port)) + to_utf8(path + extra);
  return parts;
}

}  // namespace korven::net
