#pragma once
// One page of the pin list, read as it is parsed: only the fields a file needs are kept, and each
// row is digested as its bytes go by, so no page, however nested or however many rows it holds,
// costs more memory than its text and a few bytes per row.
#include <cstdint>
#include <string_view>
#include <vector>

#include "backend/records.h"
#include "core/result.h"

namespace orvessa {

// The named rows of one pin-list answer, and how many rows the page held (named or not).
struct PinListPage {
  std::vector<PinataFile> files;
  std::uint64_t row_count = 0;
  bool has_rows = false;                   // false: no "rows" array in the answer
  bool over_row_limit = false;             // more rows than the reader was to take; the rest unread
  std::vector<std::uint64_t> row_digests;  // a digest of each row, named or not, in order
};

// Reads one answer, taking at most `most_rows` rows. A file's `modified` is the modification time
// recorded in the row's metadata "keyvalues" under "mtime" (decimal digits, or a whole number not
// below 0, at most 2^53 - 1), else its "date_pinned" in whole seconds, 0 for a date before 1970.
// Where a key comes twice, the later value counts. Unnamed rows are skipped silently; a named row
// without a string "date_pinned" or "ipfs_pin_hash" fails the page ("Missing date_pinned",
// "Missing ipfs_pin_hash"), a date that does not parse fails with "Failed to parse date: " + the
// reason, and a body that is not JSON with "Failed to parse Pinata response: " + the parser's
// text. Equal rows have equal digests; rows that differ in any value, kind, shape or key order
// almost never do.
Result<PinListPage> read_pin_list_page(std::string_view body, std::uint64_t most_rows);

}  // namespace orvessa
