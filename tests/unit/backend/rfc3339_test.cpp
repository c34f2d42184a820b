/*
 * Checks parse_rfc3339_seconds, which turns an RFC 3339 timestamp into whole seconds since
 * 1970-01-01T00:00:00Z or returns an error text. One table of inputs that parse with their
 * expected seconds and one table of refused inputs with their exact error are each run in a loop
 * that prints the input when a row fails.
 */
#include "backend/rfc3339.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace orvessa {
namespace {

// An accepted timestamp and the second count it must give.
struct GoodDate {
  const char* text;
  std::int64_t seconds;
};

// The offset is taken away to reach UTC: 02:00:01.999+02:00 is 00:00:01Z, which gives 1, and
// -00:30 adds 1800 seconds, which gives 1801. A lowercase t or z and a space separator are
// accepted. A leap second of 60 gives the same value as :59. The +23:59 row is the plain value
// minus 23*3600+59*60 = 86340. A 13-digit fraction is accepted and dropped.
TEST(Rfc3339, ParsesInstantsToTheWholeSecondNotAfterThem) {
  const GoodDate cases[] = {
      {"1970-01-01T00:00:00Z", 0},
      {"2023-07-07T17:33:19.774Z", 1688751199},
      {"2023-07-07t17:33:19z", 1688751199},
      {"2023-07-07 17:33:19Z", 1688751199},
      {"1970-01-01T02:00:01.999+02:00", 1},
      {"1970-01-01T00:00:01-00:30", 1801},
      {"1969-12-31T23:59:59Z", -1},
      // Before 1970 the fraction still floors towards the past.
      {"1969-12-31T23:59:59.5Z", -1},
      {"1969-12-31T23:59:58.000000000000000000001Z", -2},
      {"2000-02-29T12:00:00Z", 951825600},
      {"2016-12-31T23:59:60.5Z", 1483228799},
      {"0000-01-01T00:00:00Z", -62167219200},
      {"9999-12-31T23:59:59+23:59", 253402300799 - 86340},
      {"2024-03-10T10:00:00.1234567890123+05:30", 1710045000},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339_seconds(c.text);
    // ASSERT stops the loop before value() can be read from a failed parse.
    ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value(), c.seconds) << c.text;
  }
}

struct BadDate {
  const char* text;
  const char* error;
};

// Input cut short gives "premature end of input". A wrong separator, a two-digit year, an offset
// without a colon, a zone name or an empty fraction followed by Z gives "invalid characters". Text
// after a complete timestamp gives "trailing input". A month, day, hour, minute, second or offset
// beyond its range gives "out of range"; this includes 29 February in 2023, which is not a leap
// year, and second 61, while second 60 is allowed.
TEST(Rfc3339, RefusesMalformedInputWithItsReason) {
  const BadDate cases[] = {
      {"", "premature end of input"},
      {"2023-07-07", "premature end of input"},
      {"2023-07-07T17:33", "premature end of input"},
      {"2023-07-07T17:33:19", "premature end of input"},
      {"2023-07-07T17:33:19.Z", "input contains invalid characters"},
      {"2023-07-07T17:33:19.", "premature end of input"},
      {"2023-07-07T17:33:19+02", "premature end of input"},
      {"2023-07-07X17:33:19Z", "input contains invalid characters"},
      {"23-07-07T17:33:19Z", "input contains invalid characters"},
      {"2023/07/07T17:33:19Z", "input contains invalid characters"},
      {"2023-07-07T17:33:19+0200", "input contains invalid characters"},
      {"2023-07-07T17:33:19 UTC", "input contains invalid characters"},
      {"2023-07-07T17:33:19Zjunk", "trailing input"},
      {"2023-13-01T00:00:00Z", "input is out of range"},
      {"2023-02-29T00:00:00Z", "input is out of range"},
      {"2023-04-31T00:00:00Z", "input is out of range"},
      {"2023-00-10T00:00:00Z", "input is out of range"},
      {"2023-01-00T00:00:00Z", "input is out of range"},
      {"2023-01-01T24:00:00Z", "input is out of range"},
      {"2023-01-01T23:60:00Z", "input is out of range"},
      {"2023-01-01T23:59:61Z", "input is out of range"},
      {"2023-01-01T23:59:59+24:00", "input is out of range"},
      {"2023-01-01T23:59:59+00:60", "input is out of range"},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339_seconds(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text << " parsed as " << parsed.value();
    EXPECT_EQ(parsed.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace orvessa
