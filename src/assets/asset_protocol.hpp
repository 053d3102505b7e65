#pragma once
// Answers requests under the page's private origin from the embedded assets.
#include <optional>
#include <string>
#include <string_view>

#include "result.hpp"
#include "assets/asset_table.hpp"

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

}  // namespace korven::assets
