// Answers from the table generated at build time; a file of its own so that programs without
// the page (the Windows tests) link the answers over their own tables.
#include "assets/asset_protocol.hpp"

namespace korven::assets {

Result<AssetResponse> answer_asset_request(std::string_view url) {
  return answer_asset_request(url, embedded_assets());
}

}  // namespace korven::assets
