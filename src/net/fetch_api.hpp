#pragma once
// fetch_api: one HTTP exchange on behalf of the page.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "json.hpp"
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

Result<FetchResponse> fetch_api(const FetchRequest& request);

inline Json to_json(const FetchResponse& response) {
  return Json{{"status", response.status}, {"body", response.body}};
}

}  // namespace korven::net
