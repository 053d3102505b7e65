#pragma once
// A request as it goes to the HTTP client: one hop of it, and the bounds and options of the call
// it belongs to. The command above and both HTTP clients below (curl/, windows/) share these.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/http_method.hpp"
#include "net/proxy_selection.hpp"
#include "net/request_url.hpp"

namespace korven::net {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request on the way to the final response.
struct Hop {
  RequestUrl url;
  HttpMethod method = HttpMethod::Get;
  HeaderList headers;  // the page's own, checked
  std::optional<std::string> body;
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

}  // namespace korven::net
