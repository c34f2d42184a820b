/*
 * Checks the hex form of keys. encode_key_text writes two lower-case digits per byte, high nibble
 * first, and decode_key_text reads either case and reports the first fault. byte_char_form writes
 * the character shown in those fault messages.
 */
#include "backend/key_text.h"

#include <gtest/gtest.h>

namespace orvessa {
namespace {

TEST(KeyText, EncodesLowerCaseHighNibbleFirst) {
  EXPECT_EQ(encode_key_text(Bytes{}), "");
  EXPECT_EQ(encode_key_text(Bytes{0x00, 0x0f, 0xa5, 0xff, 0x10}), "000fa5ff10");
}

TEST(KeyText, DecodingEveryByteValueInEitherCaseRoundTrips) {
  // All 256 byte values encode to 512 digits; the upper-cased copy must decode to the same bytes.
  Bytes all(256);
  for (int i = 0; i < 256; ++i) all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  const std::string lower = encode_key_text(all);
  std::string upper = lower;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(decode_key_text(lower).value(), all);
  EXPECT_EQ(decode_key_text(upper).value(), all);
}

struct DecodeCase {
  std::string text;
  const char* error;  // nullptr: decodes
};

class KeyTextDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(KeyTextDecoding, FailsAtTheFirstBadByteOrOnOddLength) {
  const auto& c = GetParam();
  const auto decoded = decode_key_text(c.text);
  if (c.error == nullptr) {
    EXPECT_TRUE(decoded.ok()) << decoded.error();
  } else {
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), c.error);
  }
}

// 64 digits, the length of a 32-byte key.
const std::string k64(64, 'a');

// Length is checked before characters: xyz and k64 with one newline report odd length. With two
// newlines the length is even, so the first newline, at position 64, is reported. Positions count
// bytes, so the space in "00 1" is at 2 and "0" followed by é is three bytes long.
INSTANTIATE_TEST_SUITE_P(Cases, KeyTextDecoding,
                         ::testing::Values(DecodeCase{"", nullptr}, DecodeCase{"aB", nullptr}, DecodeCase{k64, nullptr},
                                           DecodeCase{"0", "Odd number of digits"},
                                           DecodeCase{"xyz", "Odd number of digits"},
                                           DecodeCase{k64 + "\n", "Odd number of digits"},
                                           DecodeCase{k64 + "\n\n", "Invalid character '\\n' at position 64"},
                                           DecodeCase{"zz", "Invalid character 'z' at position 0"},
                                           DecodeCase{"0z", "Invalid character 'z' at position 1"},
                                           DecodeCase{"0g", "Invalid character 'g' at position 1"},
                                           DecodeCase{"00 1", "Invalid character ' ' at position 2"},
                                           DecodeCase{"\t0", "Invalid character '\\t' at position 0"},
                                           // The two bytes of é: the first, 0xC3, read as the character of that code.
                                           DecodeCase{"\xC3\xA9", "Invalid character '\xC3\x83' at position 0"},
                                           DecodeCase{"0\xC3\xA9", "Odd number of digits"},
                                           DecodeCase{"00\xC3\xA9", "Invalid character '\xC3\x83' at position 2"}));

struct CharCase {
  std::uint8_t byte;
  const char* form;
};

class ByteCharForm : public ::testing::TestWithParam<CharCase> {};

TEST_P(ByteCharForm, WritesTheDebugFormOfTheLatin1Character) {
  EXPECT_EQ(byte_char_form(GetParam().byte), GetParam().form) << int{GetParam().byte};
}

INSTANTIATE_TEST_SUITE_P(Bytes, ByteCharForm,
                         ::testing::Values(CharCase{'x', "'x'"}, CharCase{' ', "' '"}, CharCase{'"', "'\"'"},
                                           CharCase{'\'', "'\\''"}, CharCase{'\\', "'\\\\'"}, CharCase{'\n', "'\\n'"},
                                           CharCase{'\t', "'\\t'"}, CharCase{'\r', "'\\r'"}, CharCase{0x00, "'\\0'"},
                                           CharCase{0x01, "'\\u{1}'"}, CharCase{0x1b, "'\\u{1b}'"},
                                           CharCase{0x7f, "'\\u{7f}'"}, CharCase{0x80, "'\\u{80}'"},
                                           CharCase{0x9f, "'\\u{9f}'"}, CharCase{0xa0, "'\\u{a0}'"},
                                           CharCase{0xad, "'\\u{ad}'"}, CharCase{0xa1, "'\xC2\xA1'"},
                                           CharCase{0xc3, "'\xC3\x83'"}, CharCase{0xff, "'\xC3\xBF'"}));

}  // namespace
}  // namespace orvessa
