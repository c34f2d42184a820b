// Semantic versions: the strict parse and the one text form.
#include "window_shell/semantic_version.h"

#include <gtest/gtest.h>

namespace orvessa {
namespace {

// One row per input: the text, whether it must parse, and the fields it must yield; invalid rows
// leave the fields empty because they are never compared.
struct VersionCase {
  const char* text;
  bool valid;
  SemanticVersion expected;
};

TEST(SemanticVersion, ParsesTheStrictForm) {
  // The two long majors pin the upper bound: the first parses, the same number plus one fails.
  const VersionCase cases[] = {
      {"0.1.0", true, {0, 1, 0, "", ""}},
      {"10.20.30", true, {10, 20, 30, "", ""}},
      {"1.0.0-alpha.1", true, {1, 0, 0, "alpha.1", ""}},
      {"1.0.0-rc.1+build.7", true, {1, 0, 0, "rc.1", "build.7"}},
      {"1.0.0+001", true, {1, 0, 0, "", "001"}},
      {"18446744073709551615.0.0", true, {18446744073709551615ull, 0, 0, "", ""}},
      {"18446744073709551616.0.0", false, {}},
      {"0.1", false, {}},
      {"01.1.0", false, {}},
      {"1.2.3-01", false, {}},
      {"1.2.3-", false, {}},
      {"1.2.3-a..b", false, {}},
      {"1.2.3+", false, {}},
      {"v1.2.3", false, {}},
      {" 1.2.3", false, {}},
      {"1.2.3.4", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_semantic_version(c.text);
    EXPECT_EQ(parsed.ok(), c.valid) << c.text;
    // Fields are compared only when parsing succeeded and was expected to; a wrong outcome has
    // already failed above.
    if (parsed && c.valid) {
      EXPECT_EQ(parsed.value(), c.expected) << c.text;
      // The printed form must give back the exact input, so every valid row is written in its
      // single canonical spelling.
      EXPECT_EQ(to_string(parsed.value()), c.text);
    }
  }
}

}  // namespace
}  // namespace orvessa
