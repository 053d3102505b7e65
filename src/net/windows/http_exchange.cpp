// One request and its response over WinHTTP: no cookies, no automatic redirects (the caller
// follows them hop by hop), no decompression, the certificate checked against the system's roots.
#include "net/http_exchange.hpp"

#include <windows.h>
#include <shlwapi.h>
#include <winhttp.h>

#include "build_settings.hpp"
#include "net/header_lines.hpp"
#include "net/windows/handles.hpp"
#include "net/windows/system_proxy.hpp"
#include "platform/windows/win32/wide_text.hpp"

namespace korven::net {
namespace {

using platform::windows_impl::to_utf8;
using platform::windows_impl::to_wide;

std::string last_winhttp_error() { return winhttp_error_text(::GetLastError()); }

bool page_sets(const HeaderList& headers, std::string_view name) {
  for (const auto& header : headers)
    if (same_header_name(header.first, name)) return true;
  return false;
}

// The page's lines, and the client's usual Accept unless the page gives its own.
std::wstring request_headers(const Hop& hop) {
  std::wstring block;
  for (const auto& [name, value] : hop.headers) block += to_wide(name + ": " + value) + L"\r\n";
  if (!page_sets(hop.headers, "Accept")) block += L"Accept: */*\r\n";
  return block;
}

std::optional<std::wstring> query_text(HINTERNET request, DWORD what) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!::WinHttpQueryHeaders(request, what, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size, WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  text.resize(size / sizeof(wchar_t));
  return text;
}

// A Location value resolved against the URL it came from.
std::string resolve_location(const std::string& base, const std::wstring& location) {
  std::wstring wide_base = to_wide(base);
  std::wstring resolved(wide_base.size() + location.size() + 16, L'\0');
  DWORD length = static_cast<DWORD>(resolved.size());
  // The result is at most as long as both together; the spare room covers an added "/".
  if (FAILED(::UrlCombineW(wide_base.c_str(), location.c_str(), resolved.data(), &length, URL_ESCAPE_UNSAFE)))
    return to_utf8(location);
  resolved.resize(length);
  return to_utf8(resolved);
}

// A session going through `route` (or directly): WinHTTP takes the proxy best when the session
// is opened, so a call opens one per route its hops take.
Result<Internet> open_session(const ProxyRoute& route) {
  const std::wstring agent = to_wide(build_settings::user_agent);
  const std::wstring proxy = to_wide(route.proxy);
  const std::wstring bypass = to_wide(route.bypass);
  Internet session(route.proxy.empty() ? ::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                                       WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)
                                       : ::WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                                       bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0));
  if (!session) return failure(last_winhttp_error());
  return session;
}

}  // namespace

struct HttpClient {
  ProxyRoute route;  // the route `session` goes through
  Internet session;
};

void HttpClientDeleter::operator()(HttpClient* client) const { delete client; }

Result<HttpClientPtr> make_http_client() {
  auto session = open_session({});
  if (!session) return failure(session.error());
  return HttpClientPtr(new HttpClient{{}, std::move(*session)});
}

Result<HopResponse> exchange(HttpClient& client, const Hop& hop, const FetchOptions& options,
                             std::chrono::steady_clock::time_point deadline) {
  const auto timed_out = [&] {
    return failure("Network error: no answer within " + std::to_string(options.limits.total_timeout.count()) +
                   " seconds");
  };
  if (std::chrono::steady_clock::now() >= deadline) return timed_out();
  // Certificates of the test's own making cannot be added to WinHTTP's view of the roots.
  if (options.trusted_certificates)
    return failure("Failed to create HTTP client: WinHTTP trusts the system's roots only");

  auto route = choose_proxy(hop.url.scheme, options.environment);
  if (!route) return failure("Network error: " + route.error());
  if (route->proxy != client.route.proxy || route->bypass != client.route.bypass) {
    auto session = open_session(*route);
    if (!session) return failure("Network error: " + session.error());
    client.session = std::move(*session);
    client.route = std::move(*route);
  }
  const std::wstring host = to_wide(hop.url.host);
  Internet connection(
      ::WinHttpConnect(client.session.get(), host.c_str(), static_cast<INTERNET_PORT>(hop.url.port), 0));
  if (!connection) return failure("Network error: " + last_winhttp_error());
  // The path and query of the normalised URL: everything from the first "/" after the authority.
  const std::size_t authority = hop.url.text.find("://");
  const std::size_t path_start = hop.url.text.find('/', authority == std::string::npos ? 0 : authority + 3);
  const std::wstring path = to_wide(path_start == std::string::npos ? "/" : hop.url.text.substr(path_start));
  const std::wstring verb = to_wide(method_name(hop.method));
  Internet request(::WinHttpOpenRequest(connection.get(), verb.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        hop.url.scheme == "https" ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return failure("Network error: " + last_winhttp_error());

  DWORD disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS;
  ::WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof disabled);
  const int connect_ms = static_cast<int>(options.limits.connect_timeout.count());
  const int stall_ms = static_cast<int>(std::chrono::milliseconds(options.limits.stall_timeout).count());
  ::WinHttpSetTimeouts(request.get(), connect_ms, connect_ms, stall_ms, stall_ms);

  const std::wstring headers = request_headers(hop);
  // POST and PUT always carry a body, even an empty one with "Content-Length: 0".
  const std::string_view body = hop.body ? std::string_view(*hop.body) : std::string_view();
  const DWORD body_size = static_cast<DWORD>(body.size());
  if (!::WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()), body_size,
                            body_size, 0) ||
      !::WinHttpReceiveResponse(request.get(), nullptr))
    return failure("Network error: " + last_winhttp_error());

  HopResponse response;
  DWORD status = 0;
  DWORD status_size = sizeof status;
  if (!::WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size, WINHTTP_NO_HEADER_INDEX))
    return failure("Network error: " + last_winhttp_error());
  response.status = static_cast<long>(status);
  if (auto content_type = query_text(request.get(), WINHTTP_QUERY_CONTENT_TYPE))
    response.content_type = to_utf8(*content_type);
  if (auto location = query_text(request.get(), WINHTTP_QUERY_LOCATION))
    response.location = resolve_location(hop.url.text, *location);

  char buffer[65536];
  for (;;) {
    if (std::chrono::steady_clock::now() >= deadline) return timed_out();
    DWORD got = 0;
    if (!::WinHttpReadData(request.get(), buffer, sizeof buffer, &got))
      return failure("Failed to read response: " + last_winhttp_error());
    if (got == 0) break;
    if (response.body.size() + got > options.limits.max_body_bytes)
      return failure("Failed to read response: the body is larger than " +
                     std::to_string(options.limits.max_body_bytes) + " bytes");
    response.body.append(buffer, got);
  }
  return response;
}

}  // namespace korven::net
