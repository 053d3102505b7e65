#pragma once
// The page's files carried inside the executable, each as a brotli stream.
#include <span>
#include <string_view>

namespace korven::assets {

struct EmbeddedAsset {
  std::string_view key;  // the path under the page's origin, with a leading "/"
  std::span<const unsigned char> brotli;
};

using AssetTable = std::span<const EmbeddedAsset>;

// The table generated at build time from the built page.
AssetTable embedded_assets();

}  // namespace korven::assets
