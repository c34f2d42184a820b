/*
 * Checks that to_valid_utf8 keeps valid UTF-8 as it is and replaces each maximal invalid subpart
 * with one copy of the three bytes in R. A truncated but well-begun sequence is one subpart, while
 * a byte that can never continue the current sequence is a subpart of its own.
 */
#include "backend/utf8_text.h"

#include <gtest/gtest.h>

namespace orvessa {
namespace {

// Input bytes and the text to_valid_utf8 must return for them.
struct Utf8Case {
  std::string bytes;
  std::string text;
};

class ValidUtf8 : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(ValidUtf8, ReplacesEachMaximalInvalidSubpartOnce) {
  EXPECT_EQ(to_valid_utf8(GetParam().bytes), GetParam().text);
}

// The three bytes that stand for each invalid subpart; the same bytes in the input stay as they
// are.
const std::string R = "\xEF\xBF\xBD";

// "\xE2\x82x" gives one R then x, because x ends the cut-short sequence. "\xC0\xAF",
// "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80" and "\xF8..." each give one R per byte,
// because their second byte is outside what the lead byte allows, so no longer prefix is valid.
INSTANTIATE_TEST_SUITE_P(Sequences, ValidUtf8,
                         ::testing::Values(Utf8Case{"", ""}, Utf8Case{"plain.txt", "plain.txt"},
                                           Utf8Case{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                                                    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
                                           Utf8Case{"\xEF\xBF\xBD", R},
                                           Utf8Case{"a\xFF"
                                                    "b",
                                                    "a" + R + "b"},
                                           Utf8Case{"\xC3", R}, Utf8Case{"\xE2\x82", R}, Utf8Case{"\xE2\x82x", R + "x"},
                                           Utf8Case{"\xF0\x9F\x98", R}, Utf8Case{"\x80\x80", R + R},
                                           Utf8Case{"\xC0\xAF", R + R}, Utf8Case{"\xE0\x80\x80", R + R + R},
                                           Utf8Case{"\xED\xA0\x80", R + R + R},
                                           Utf8Case{"\xF4\x90\x80\x80", R + R + R + R},
                                           Utf8Case{"\xF8\x88\x80\x80\x80", R + R + R + R + R},
                                           // The Unicode standard's own example of maximal subparts.
                                           Utf8Case{"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                                                    "a" + R + R + R + "b" + R + "c" + R + R + "d"}));

}  // namespace
}  // namespace orvessa
