/*
 * Converts keys between bytes and hexadecimal key text, and builds the decoding errors that show
 * an offending byte in its quoted debug form.
 */
#include "backend/key_text.h"

#include "backend/json_text.h"

namespace orvessa {
namespace {

// Gives 0 to 15 for a digit of either case, -1 for any other byte: 'C' gives 12.
int digit_value(std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

}  // namespace

std::string encode_key_text(std::span<const std::uint8_t> key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(key.size() * 2);
  for (std::uint8_t byte : key) {
    // High four bits first: byte 0xA7 gives "a7".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

// The byte is taken as a code point from 0 to 255 and never decoded as UTF-8, so 0xC3 shows as one
// character; the single quote is escaped because the form is single-quoted.
std::string byte_char_form(std::uint8_t byte) { return "'" + debug_char_form(char32_t{byte}, true, false) + "'"; }

Result<Bytes> decode_key_text(std::string_view text) {
  if (text.size() % 2 != 0) return fail("Odd number of digits");
  const auto invalid_at = [](std::uint8_t byte, std::size_t position) {
    return fail("Invalid character " + byte_char_form(byte) + " at position " + std::to_string(position));
  };
  Bytes key;
  key.reserve(text.size() / 2);
  // The odd-length check above ensures position + 1 is always inside the text.
  for (std::size_t position = 0; position < text.size(); position += 2) {
    const auto high_byte = static_cast<std::uint8_t>(text[position]);
    const auto low_byte = static_cast<std::uint8_t>(text[position + 1]);
    const int high = digit_value(high_byte);
    if (high < 0) return invalid_at(high_byte, position);
    const int low = digit_value(low_byte);
    // A bad low digit reports its own position: "0g" fails with "Invalid character 'g' at position
    // 1".
    if (low < 0) return invalid_at(low_byte, position + 1);
    // Digits "f3" give 15 * 16 + 3 = 243.
    key.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return key;
}

}  // namespace orvessa
