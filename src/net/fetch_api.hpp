#pragma once
// fetch_api: one HTTP exchange on behalf of the page.
#include <optional>
#include <string>

#include "net/request.hpp"
#include "result.hpp"

namespace korven::net {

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

// The command: the default limits, the system's roots and the process environment.
Result<FetchResponse> fetch_api(const FetchRequest& request);

Result<FetchResponse> fetch(const FetchRequest& request, const FetchOptions& options);

}  // namespace korven::net
