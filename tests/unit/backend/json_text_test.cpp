/*
 * Checks the reader-facing texts: describe_json_value names each kind of parsed value and shows
 * scalars in backticks or quotes, float_text writes doubles that read back exactly, and
 * compact_json_text writes JSON with no blanks.
 */
#include "backend/json_text.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace orvessa {
namespace {

// One parameter: the JSON text to parse and the exact description expected for it.
struct DescriptionCase {
  const char* json;
  const char* description;
};

class ValueDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ValueDescription, DescribesParsedValueInReaderWording) {
  const auto& c = GetParam();
  EXPECT_EQ(describe_json_value(nlohmann::json::parse(c.json)), c.description) << c.json;
}

// Integers at both ends of the 64-bit range keep every digit; arrays and objects are described by
// kind alone, whatever they hold.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueDescription,
    ::testing::Values(DescriptionCase{"null", "null"}, DescriptionCase{"true", "boolean `true`"},
                      DescriptionCase{"false", "boolean `false`"}, DescriptionCase{"5", "integer `5`"},
                      DescriptionCase{"-1", "integer `-1`"}, DescriptionCase{"0", "integer `0`"},
                      DescriptionCase{"18446744073709551615", "integer `18446744073709551615`"},
                      DescriptionCase{"-9223372036854775808", "integer `-9223372036854775808`"},
                      // Beyond 64 bits the reader holds a double.
                      DescriptionCase{"18446744073709551616", "floating point `1.8446744073709552e19`"},
                      DescriptionCase{"-9223372036854775809", "floating point `-9.223372036854776e18`"},
                      DescriptionCase{"[]", "sequence"}, DescriptionCase{"[1,2]", "sequence"},
                      DescriptionCase{"{}", "map"}, DescriptionCase{R"({"a":1})", "map"}));

// Whole values keep a trailing .0. Values from 1e16 up and below 0.0001 switch to an exponent with
// no plus sign or leading zeros. Digits are the shortest that read back, as 0.1 shows.
INSTANTIATE_TEST_SUITE_P(
    Floats, ValueDescription,
    ::testing::Values(
        DescriptionCase{"1.5", "floating point `1.5`"}, DescriptionCase{"1.0", "floating point `1.0`"},
        DescriptionCase{"1e2", "floating point `100.0`"}, DescriptionCase{"-0.0", "floating point `-0.0`"},
        DescriptionCase{"0.1", "floating point `0.1`"}, DescriptionCase{"123.456", "floating point `123.456`"},
        DescriptionCase{"0.0001", "floating point `0.0001`"}, DescriptionCase{"0.00001", "floating point `1e-5`"},
        DescriptionCase{"2.5e-7", "floating point `2.5e-7`"},
        DescriptionCase{"9999999999999998.0", "floating point `9999999999999998.0`"},
        DescriptionCase{"1e16", "floating point `1e16`"}, DescriptionCase{"-1.25e20", "floating point `-1.25e20`"},
        DescriptionCase{"1e300", "floating point `1e300`"}, DescriptionCase{"5e-324", "floating point `5e-324`"}));

INSTANTIATE_TEST_SUITE_P(
    Strings, ValueDescription,
    ::testing::Values(DescriptionCase{R"("x")", R"(string "x")"}, DescriptionCase{R"("")", R"(string "")"},
                      DescriptionCase{R"("a\"b")", R"(string "a\"b")"},
                      DescriptionCase{R"("back\\slash")", R"(string "back\\slash")"},
                      DescriptionCase{R"("tab\there\n\r")", R"(string "tab\there\n\r")"},
                      DescriptionCase{R"("\u0000\u0001\u001f\u007f")", R"(string "\0\u{1}\u{1f}\u{7f}")"},
                      DescriptionCase{R"("it's")", R"(string "it's")"},
                      DescriptionCase{"\"caf\xC3\xA9 \xE2\x82\xAC\"", "string \"caf\xC3\xA9 \xE2\x82\xAC\""},
                      DescriptionCase{R"("\u0085\u00a0\u00ad")", R"(string "\u{85}\u{a0}\u{ad}")"}));

TEST(FloatText, EveryTextReadsBackAsTheSameDouble) {
  // A fixed seed makes any failing value reproducible; random bit patterns reach every exponent,
  // subnormals included, and NaN and infinities are skipped.
  std::mt19937_64 generator(42);
  for (int i = 0; i < 20000; ++i) {
    const std::uint64_t bits = generator();
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    const std::string text = float_text(value);
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    // Even whole values must carry a point or an exponent, as 1.0 does in the Floats cases.
    const bool has_point_or_exponent = text.find('.') != std::string::npos || text.find('e') != std::string::npos;
    EXPECT_TRUE(has_point_or_exponent) << text;
  }
}

TEST(CompactJsonText, WritesNoBlanksAndReplacesInvalidUtf8) {
  // ordered_json keeps insertion order, so b is written before a.
  nlohmann::ordered_json value = {{"b", 1}, {"a", {true, nullptr, "q\"\x01"}}};
  EXPECT_EQ(compact_json_text(value), R"({"b":1,"a":[true,null,"q\"\u0001"]})");
  // The byte that is not UTF-8 comes out as the replacement character's three bytes instead of
  // throwing.
  EXPECT_EQ(compact_json_text(nlohmann::json("bad\xFFname")), "\"bad\xEF\xBF\xBDname\"");
}

}  // namespace
}  // namespace orvessa
