#include "net/http_exchange.hpp"

#include <array>

#include "build_settings.hpp"
#include "net/curl/handles.hpp"
#include "net/header_lines.hpp"

namespace korven::net {
namespace {

struct Transfer {
  CURL* handle = nullptr;
  std::string body;
  std::size_t max_body_bytes = 0;
  bool head_complete = false;  // the final response's head has arrived
  bool body_too_large = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) transfer.head_complete = true;  // 1xx heads are followed by the real one
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (transfer.body.size() + length > transfer.max_body_bytes) {
    transfer.body_too_large = true;
    return 0;  // makes libcurl stop with a write error
  }
  transfer.body.append(data, length);
  return length;
}

bool page_sets(const HeaderList& headers, std::string_view name) {
  for (const auto& header : headers)
    if (same_header_name(header.first, name)) return true;
  return false;
}

// The page's lines, and the removal of what libcurl would add on its own for a body:
// a form Content-Type and "Expect: 100-continue".
Result<CurlList> request_headers(const Hop& hop) {
  CurlList list;
  for (const auto& [name, value] : hop.headers)
    if (!append_line(list, header_line(name, value).c_str())) return failure("out of memory");
  for (const char* removed : {"Content-Type", "Expect"})
    if (!page_sets(hop.headers, removed) && !append_line(list, (std::string(removed) + ":").c_str()))
      return failure("out of memory");
  return list;
}

void set_method_and_body(CURL* handle, const Hop& hop) {
  const std::string_view name = method_name(hop.method);
  // POST and PUT always carry a body, even an empty one with "Content-Length: 0".
  const bool sends_body = hop.body || hop.method == HttpMethod::Post || hop.method == HttpMethod::Put;
  if (!sends_body) {
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    if (hop.method != HttpMethod::Get) curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, name.data());
    return;
  }
  const std::string_view body = hop.body ? std::string_view(*hop.body) : std::string_view();
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  if (hop.method != HttpMethod::Post) curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, name.data());
}

// Clears the handle's pointers into this call's locals once the exchange is over.
struct ResetOnExit {
  CURL* handle;
  ~ResetOnExit() { curl_easy_reset(handle); }
};

std::string describe(CURLcode code, const char* detail) {
  return detail[0] != '\0' ? std::string(detail) : std::string(curl_easy_strerror(code));
}

}  // namespace

struct HttpClient {
  CurlEasy easy;
};

void HttpClientDeleter::operator()(HttpClient* client) const { delete client; }

Result<HttpClientPtr> make_http_client() {
  auto easy = make_curl_easy();
  if (!easy) return failure(easy.error());
  return HttpClientPtr(new HttpClient{std::move(*easy)});
}

Result<HopResponse> exchange(HttpClient& client, const Hop& hop, const FetchOptions& options,
                             std::chrono::steady_clock::time_point deadline) {
  CURL* handle = client.easy.get();
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0)
    return failure("Network error: no answer within " + std::to_string(options.limits.total_timeout.count()) +
                   " seconds");
  curl_easy_reset(handle);
  auto headers = request_headers(hop);
  if (!headers) return failure("Failed to create HTTP client: " + headers.error());
  const ProxyChoice proxy = select_proxy(hop.url.scheme, options.environment);
  const std::string user_agent(build_settings::user_agent);
  std::string certificates = options.trusted_certificates ? options.trusted_certificates->string() : "";
  Transfer transfer{handle, {}, options.limits.max_body_bytes};
  // Address space for the largest allowed body, taken once: memory is used only as bytes arrive,
  // and no growth step ever holds two copies of a body near the limit (doubling would, briefly,
  // hold twice the limit).
  transfer.body.reserve(options.limits.max_body_bytes);
  std::array<char, CURL_ERROR_SIZE> error{};
  const ResetOnExit reset_on_exit{handle};

  curl_easy_setopt(handle, CURLOPT_URL, hop.url.text.c_str());
  // Only http and https, also behind the proxy's back; redirects are followed by the caller,
  // one checked hop at a time.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // several threads run requests at once
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  if (options.trusted_certificates) {
    curl_easy_setopt(handle, CURLOPT_CAINFO, certificates.c_str());
    curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
  }
  // Always set, so libcurl never reads the environment by its own (narrower) rules.
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());  // a page User-Agent replaces it
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers->get());
  set_method_and_body(handle, hop);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.limits.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.limits.stall_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error.data());

  const CURLcode code = curl_easy_perform(handle);
  if (transfer.body_too_large)
    return failure("Failed to read response: the body is larger than " + std::to_string(options.limits.max_body_bytes) +
                   " bytes");
  if (code != CURLE_OK) {
    const std::string reason = describe(code, error.data());
    if (transfer.head_complete && code != CURLE_OPERATION_TIMEDOUT)
      return failure("Failed to read response: " + reason);
    return failure("Network error: " + reason);
  }

  HopResponse response;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  const char* content_type = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr)
    response.content_type = content_type;
  const char* location = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
    response.location = location;
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace korven::net
