#pragma once
// RFC 3339 date-time parsing ("2023-07-07T17:33:19.774Z", "1970-01-01T02:00:01+02:00"): the
// instant as whole seconds since 1970-01-01 00:00:00 UTC.
#include <cstdint>
#include <string_view>

#include "core/result.h"

namespace orvessa {

// Takes a full date, "T" (or "t" or one blank), a time with any number of fraction digits and an
// offset ("Z", "z" or +hh:mm / -hh:mm). Gives the largest whole second not after the instant, so
// the fraction is dropped towards the past (also before 1970). A leap second (:60) counts as the
// last second of its minute. Errors are short texts naming what is wrong with the input.
Result<std::int64_t> parse_rfc3339_seconds(std::string_view text);

}  // namespace orvessa
