/*
 * Answers every asset request with the same minimal HTML page, whatever its address.
 */
#include "shell/asset_protocol.hpp"

namespace korven::shell {

Result<AssetResponse> answer_asset_request(std::string_view) {
  return AssetResponse{"text/html", std::nullopt, "<!doctype html><title>KORVEN</title>"};
}

}  // namespace korven::shell
