/*
 * Parses an RFC 3339 date-time with one forward cursor: fixed-width digit fields and literal
 * separators in order, an optional fraction that is checked and then dropped, and then the offset.
 * Field ranges are checked only after the whole text has been read, so a syntax error or trailing
 * text is reported before an out-of-range value. The result is the std::chrono day count times
 * 86400, plus the time of day, minus the offset.
 */
#include "backend/rfc3339.h"

#include <chrono>

namespace orvessa {
namespace {

constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kTooShort = "premature end of input";
constexpr const char* kOutOfRange = "input is out of range";
constexpr const char* kTrailing = "trailing input";

// Reads exactly `count` decimal digits at `pos`.
struct Cursor {
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos >= text.size(); }

  // Running out of text before `count` digits gives kTooShort, and a non-digit gives kInvalid. At
  // most four digits are read, so `value` cannot overflow.
  Result<int> digits(std::size_t count) {
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (at_end()) return fail(kTooShort);
      const char c = text[pos];
      if (c < '0' || c > '9') return fail(kInvalid);
      value = value * 10 + (c - '0');
      ++pos;
    }
    return value;
  }

  Status expect(char wanted) {
    if (at_end()) return fail(kTooShort);
    if (text[pos] != wanted) return fail(kInvalid);
    ++pos;
    return Done{};
  }
};

}  // namespace

Result<std::int64_t> parse_rfc3339_seconds(std::string_view text) {
  Cursor in{text};

  auto year = in.digits(4);
  if (!year) return year.failure();
  if (auto s = in.expect('-'); !s) return s.failure();
  auto month = in.digits(2);
  if (!month) return month.failure();
  if (auto s = in.expect('-'); !s) return s.failure();
  auto day = in.digits(2);
  if (!day) return day.failure();

  // Exactly one separator character, so "2023-07-07  17:33:19Z" with two blanks fails on the
  // second blank as invalid.
  if (in.at_end()) return fail(kTooShort);
  const char separator = text[in.pos];
  if (separator != 'T' && separator != 't' && separator != ' ') return fail(kInvalid);
  ++in.pos;

  auto hour = in.digits(2);
  if (!hour) return hour.failure();
  if (auto s = in.expect(':'); !s) return s.failure();
  auto minute = in.digits(2);
  if (!minute) return minute.failure();
  if (auto s = in.expect(':'); !s) return s.failure();
  auto second = in.digits(2);
  if (!second) return second.failure();

  // The fraction never changes the floor: the instant lies within its whole second.
  if (!in.at_end() && text[in.pos] == '.') {
    ++in.pos;
    const std::size_t start = in.pos;
    while (!in.at_end() && text[in.pos] >= '0' && text[in.pos] <= '9') ++in.pos;
    // A dot needs at least one digit after it: "...:19." ends too short, and "...:19.Z" is
    // invalid.
    if (in.pos == start) return in.at_end() ? fail(kTooShort) : fail(kInvalid);
  }

  if (in.at_end()) return fail(kTooShort);
  int offset_seconds = 0;
  const char zone = text[in.pos];
  if (zone == 'Z' || zone == 'z') {
    ++in.pos;
  } else if (zone == '+' || zone == '-') {
    ++in.pos;
    auto offset_hour = in.digits(2);
    if (!offset_hour) return offset_hour.failure();
    if (auto s = in.expect(':'); !s) return s.failure();
    auto offset_minute = in.digits(2);
    if (!offset_minute) return offset_minute.failure();
    // The offset is range-checked here, before the date, e.g. +24:00 is out of range.
    if (offset_hour.value() > 23 || offset_minute.value() > 59) return fail(kOutOfRange);
    // E.g. +02:00 gives 7200, so "1970-01-01T02:00:01+02:00" gives 7201 - 7200 = 1.
    offset_seconds = (offset_hour.value() * 60 + offset_minute.value()) * 60;
    if (zone == '-') offset_seconds = -offset_seconds;
  } else {
    return fail(kInvalid);
  }
  if (!in.at_end()) return fail(kTrailing);

  // Two-digit fields can carry 0 or up to 99 into month and day. date.ok() rejects those, and also
  // impossible dates such as February 30 or February 29 of a common year.
  const std::chrono::year_month_day date{std::chrono::year{year.value()},
                                         std::chrono::month{static_cast<unsigned>(month.value())},
                                         std::chrono::day{static_cast<unsigned>(day.value())}};
  if (!date.ok()) return fail(kOutOfRange);
  // Second 60 is accepted at any minute, not only at 23:59.
  if (hour.value() > 23 || minute.value() > 59 || second.value() > 60) return fail(kOutOfRange);
  // A leap second is the last second of its minute stretched: its floor is :59.
  const int whole_second = second.value() == 60 ? 59 : second.value();

  // sys_days counts days from 1970-01-01 and is negative before it. E.g. "1969-12-31T23:59:59.5Z"
  // gives -86400 + 86399 = -1, the floor of -0.5.
  const std::int64_t days = std::chrono::sys_days{date}.time_since_epoch().count();
  const std::int64_t local = days * 86400 + hour.value() * 3600 + minute.value() * 60 + whole_second;
  return local - offset_seconds;
}

}  // namespace orvessa
