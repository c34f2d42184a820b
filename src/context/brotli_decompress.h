#pragma once
// Decompressing one stored Brotli stream (RFC 7932).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvessa {

// The plain bytes of one complete stream, in a fresh buffer. Nothing for a stream that is
// corrupt, cut short or followed by stray bytes: never a partial result.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace orvessa
