#pragma once
// Decompression of the embedded brotli streams.
#include <span>
#include <string>

#include "result.hpp"

namespace korven::assets {

Result<std::string> brotli_decompress(std::span<const unsigned char> stream);

}  // namespace korven::assets
