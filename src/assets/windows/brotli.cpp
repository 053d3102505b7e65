#include "assets/brotli.hpp"

namespace korven::assets {

// The Windows build embeds its page uncompressed: there is no brotli decoder on that side.
Result<std::string> brotli_decompress(std::span<const unsigned char>) {
  return failure("this build carries no brotli decoder; its assets are stored uncompressed");
}

}  // namespace korven::assets
