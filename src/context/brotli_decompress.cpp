/*
 * Decodes one in-memory Brotli stream in a single pass, growing an output buffer until the decoder
 * reports success or failure.
 */
#include "context/brotli_decompress.h"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace orvessa {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  // Room for as many bytes as the stream has, grown as the output arrives.
  std::vector<std::uint8_t> plain(std::max<std::size_t>(stream.size(), 1));
  std::size_t produced = 0;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::size_t available_out = plain.size() - produced;
    std::uint8_t* next_out = plain.data() + produced;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out counts the unused tail, so this gives the bytes written so far; for example, a
    // 100-byte stream yielding 350 bytes grows the buffer to 100, 200, then 400, and is trimmed to
    // 350.
    produced = plain.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: plain.resize(plain.size() * 2); break;
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Input left over after the stream's end counts as stray bytes and rejects the whole
        // result.
        if (available_in != 0) return std::nullopt;
        plain.resize(produced);
        return plain;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // cut short
      case BROTLI_DECODER_RESULT_ERROR: return std::nullopt;
    }
  }
}

}  // namespace orvessa
