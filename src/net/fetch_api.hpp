#pragma once
// fetch_api: one HTTP exchange on behalf of the page.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/proxy_selection.hpp"
#include "result.hpp"

namespace korven::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FetchRequest {
  std::string method;
  std::string url;
  std::optional<HeaderList> headers;
  std::optional<std::string> body;
};

struct FetchResponse {
  long status = 0;
  std::string body;
};

// Bounds that keep a dead or hostile server from holding the page's call, or the host's
// memory, for ever.
struct FetchLimits {
  // Name resolution, TCP and TLS handshakes (and a proxy's CONNECT) for one connection.
  // Generous for a bad mobile link, short enough that a black-holed address fails in time.
  std::chrono::milliseconds connect_timeout{20'000};
  // The exchange is abandoned when not a single byte has arrived for this long, whether the
  // server is slow to answer or stops in the middle of the body.
  std::chrono::seconds stall_timeout{60};
  // The whole exchange, redirects included: a body that trickles in a byte at a time is never
  // silent, yet must end. The service answers in well under a second.
  std::chrono::seconds total_timeout{120};
  // The service's documents are a few hundred kilobytes at most.
  std::size_t max_body_bytes = std::size_t{64} << 20;
};

struct FetchOptions {
  FetchLimits limits;
  // Certificates trusted instead of the system's roots (tests trust the certificate they made).
  std::optional<std::filesystem::path> trusted_certificates;
  EnvironmentLookup environment = process_environment();
};

// The command: the default limits, the system's roots and the process environment.
Result<FetchResponse> fetch_api(const FetchRequest& request);

Result<FetchResponse> fetch(const FetchRequest& request, const FetchOptions& options);

}  // namespace korven::net
