#pragma once
// The page's files carried inside the executable: brotli streams where the build can decode
// them (Linux), the bytes as they are where it cannot (Windows).
#include <span>
#include <string_view>

namespace korven::assets {

enum class AssetEncoding { Brotli, Identity };

struct EmbeddedAsset {
  std::string_view key;  // the path under the page's origin, with a leading "/"
  std::span<const unsigned char> bytes;
  AssetEncoding encoding = AssetEncoding::Brotli;
};

using AssetTable = std::span<const EmbeddedAsset>;

// The table generated at build time from the built page.
AssetTable embedded_assets();

}  // namespace korven::assets
