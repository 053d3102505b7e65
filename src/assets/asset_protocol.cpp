/*
 * Answers a request URL with an embedded asset's bytes and the headers that go with them.
 * answer_asset_request derives the key, lets resolve pick an asset, unpacks the body if it is
 * compressed and adds the policy for HTML; response_headers and header_block then turn that answer
 * into header form. Failures come back as a Result with a message.
 */
#include "assets/asset_protocol.hpp"

#include <algorithm>

#include "assets/asset_key.hpp"
#include "assets/brotli.hpp"
#include "assets/content_security_policy.hpp"
#include "assets/page_origin.hpp"

namespace korven::assets {
namespace {

// The pointer refers into the table's own storage, not to a copy.
const EmbeddedAsset* find_asset(AssetTable table, std::string_view key) {
  auto found = std::ranges::find(table, key, &EmbeddedAsset::key);
  return found == table.end() ? nullptr : &*found;
}

// The key itself, then with ".html", then as a folder's index, and last the page.
const EmbeddedAsset* resolve(AssetTable table, const std::string& key) {
  // "/about" tries "/about", "/about.html", "/about/index.html" and "/index.html" in turn, so a
  // lookup fails only when the table lacks "/index.html" too.
  for (const std::string& candidate : {key, key + ".html", key + "/index.html", std::string("/index.html")})
    if (const EmbeddedAsset* asset = find_asset(table, candidate)) return asset;
  return nullptr;
}

}  // namespace

Result<AssetResponse> answer_asset_request(std::string_view url, AssetTable table) {
  const std::string path = request_path(url);
  const std::string key = asset_key(path);
  const EmbeddedAsset* asset = resolve(table, key);
  if (asset == nullptr) return failure("asset not found: " + key);
  auto body =
      asset->encoding == AssetEncoding::Identity
          ? Result<std::string>(std::string(reinterpret_cast<const char*>(asset->bytes.data()), asset->bytes.size()))
          : brotli_decompress(asset->bytes);
  if (!body) return failure("asset " + std::string(asset->key) + " cannot be read: " + body.error());

  AssetResponse response{std::string(content_type_for(path.empty() ? "index.html" : path)), std::nullopt,
                         std::move(*body)};
  // The asset actually found decides this, not the requested path, so a page reached through a
  // fallback also carries the policy.
  if (asset->key.ends_with(".html")) response.content_security_policy = page_policy();
  return response;
}

std::vector<std::pair<std::string, std::string>> response_headers(const AssetResponse& response) {
  std::vector<std::pair<std::string, std::string>> headers{
      {"Content-Type", response.content_type},
      {"Access-Control-Allow-Origin", std::string(kPageOrigin)},
  };
  if (response.content_security_policy)
    headers.emplace_back("Content-Security-Policy", *response.content_security_policy);
  return headers;
}

std::string header_block(const AssetResponse& response) {
  std::string block;
  for (const auto& [name, value] : response_headers(response)) block += name + ": " + value + "\r\n";
  return block;
}

}  // namespace korven::assets
