/*
 * Unpacks a whole brotli stream held in memory into a string, alternating between decoding a step
 * and draining the decoder's output. It succeeds only if the stream ends exactly where the input
 * does.
 */
#include "assets/brotli.hpp"

#include <brotli/decode.h>

#include <memory>

namespace korven::assets {

Result<std::string> brotli_decompress(std::span<const unsigned char> stream) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return failure("cannot create a brotli decoder");

  std::string out;
  std::size_t available_in = stream.size();
  const uint8_t* next_in = stream.data();
  while (true) {
    // With no output buffer offered, the decoder keeps the output in its own memory and
    // BrotliDecoderTakeOutput fetches it, so the final size need not be known.
    std::size_t available_out = 0;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, nullptr, nullptr);
    while (BrotliDecoderHasMoreOutput(decoder.get())) {
      std::size_t chunk = 0;  // 0 asks for all the decoder holds
      const uint8_t* bytes = BrotliDecoderTakeOutput(decoder.get(), &chunk);
      out.append(reinterpret_cast<const char*>(bytes), chunk);
    }
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return failure("brotli stream has trailing data");
      return out;
    }
    // All input was passed at once, so a request for more means the stream was cut short. The
    // remaining result, needing more output space, goes round the loop again.
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return failure("brotli stream is truncated");
    if (result == BROTLI_DECODER_RESULT_ERROR)
      return failure(std::string("brotli stream is corrupt: ") +
                     BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
  }
}

}  // namespace korven::assets
