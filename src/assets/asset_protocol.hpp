#pragma once
// Answers requests under the page's private origin from the embedded assets.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.hpp"
#include "result.hpp"

namespace korven::assets {

struct AssetResponse {
  std::string content_type;
  std::optional<std::string> content_security_policy;  // HTML responses only
  std::string body;
};

// `url` is the full request URL (or a bare path).
Result<AssetResponse> answer_asset_request(std::string_view url);
// The same over another table (tests use small ones).
Result<AssetResponse> answer_asset_request(std::string_view url, AssetTable table);

// The headers every answer carries besides its status: the content type, the page's origin as
// the one allowed to read it, and for HTML the content security policy.
std::vector<std::pair<std::string, std::string>> response_headers(const AssetResponse& response);
// The same as "Name: value" lines, each ended by CRLF (the form WebView2 takes).
std::string header_block(const AssetResponse& response);

}  // namespace korven::assets
