#pragma once
// The key text: the key's bytes as hexadecimal digits, two per byte, high four bits first.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "backend/app_state.h"
#include "core/result.h"

namespace orvessa {

// Lower-case digits; an empty key gives the empty text.
std::string encode_key_text(std::span<const std::uint8_t> key);

// Takes either case and any even number of digits (none too), no trimming. Errors (without the
// command's "Invalid key: " prefix): "Odd number of digits", tested first on the byte count, or
// "Invalid character 'x' at position N" for the first byte that is not a digit, N counted in bytes.
Result<Bytes> decode_key_text(std::string_view text);

// The debug form of one byte taken as the character of that code (0-255), in single quotes:
// '\n', '\'', 'Ã' (0xC3), '\u{7f}', '\u{a0}'.
std::string byte_char_form(std::uint8_t byte);

}  // namespace orvessa
