// The answer to a request under the page's private origin: the request's path, its asset key
// and content type, and the lookup in the asset table (built from fuzz/asset_page).
#include <cstddef>
#include <cstdint>
#include <string>

#include "assets/asset_key.hpp"
#include "assets/asset_protocol.hpp"
#include "assets/page_origin.hpp"
#include "property.hpp"

namespace {

using korven::fuzz::require;
namespace assets = korven::assets;

bool names_an_asset(std::string_view key) {
  for (const assets::EmbeddedAsset& asset : assets::embedded_assets())
    if (asset.key == key) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The same text as a bare path and under the page's origin.
  for (const std::string& url : {input, std::string(assets::kPageOrigin) + "/" + input}) {
    const std::string path = assets::request_path(url);
    require(korven::fuzz::is_utf8(path), "a request path is UTF-8");
    const std::string_view before_query = std::string_view(url).substr(0, url.find_first_of("?#"));
    if (!assets::is_page_url(before_query) && before_query.find("://") != std::string_view::npos)
      require(path.empty(), "a URL of another origin names no path");

    const std::string key = assets::asset_key(path);
    require(key.starts_with('/'), "an asset key starts with a slash");
    require(key.find("//") == std::string::npos && key.find('\\') == std::string::npos && !key.ends_with('/'),
            "an asset key has no empty component and no backslash");
    if (path.empty()) require(key == "/index.html", "an empty path means the page");

    const std::string_view type = assets::content_type_for(path);
    require(!type.empty(), "every path has a content type");

    auto answer = assets::answer_asset_request(url);
    require(answer.has_value(), "every request is answered (the page exists)");
    require(answer->content_security_policy.has_value() == (answer->body.find("<!doctype html>") == 0),
            "HTML answers, and only they, carry the policy");
    if (names_an_asset(key)) {
      require(!answer->body.empty(), "a named asset answers with its content");
    }
  }
  return 0;
}
