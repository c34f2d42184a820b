#pragma once
// list_pinata_files: the account's pinned files, in the service's order, page after page.
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "backend/dispatch.h"
#include "backend/pinning_client.h"
#include "backend/pinning_endpoints.h"
#include "backend/records.h"
#include "backend/result.h"

namespace orvessa {

// The rows of one pin-list answer, and how many rows the page held (named or not).
struct PinListPage {
  std::vector<PinataFile> files;
  std::size_t row_count = 0;
  bool has_rows = false;  // false: no "rows" array in the answer
  std::vector<std::size_t> row_digests;  // a hash of each row's JSON text, named or not, in order
};

// The most rows a listing reads before it gives up: a thousand full pages.
inline constexpr std::uint64_t kMostPinListRows = 1000 * kPinListPageLimit;

// Reads one answer. A file's `modified` is the modification time recorded in the row's metadata
// "keyvalues" under "mtime" (decimal digits, or a whole number not below 0, at most 2^53 - 1),
// else its "date_pinned" in whole seconds, 0 for a date before 1970. Unnamed rows are skipped
// silently; a named row without a string "date_pinned" or "ipfs_pin_hash" fails the page
// ("Missing date_pinned", "Missing ipfs_pin_hash"), a date that does not parse fails with
// "Failed to parse date: " + the reason, and a body that is not JSON with
// "Failed to parse Pinata response: " + the parser's text.
Result<PinListPage> parse_pin_list_page(std::string_view body);

// Prints "Listing files from Pinata", then "Parsed <n> files from Pinata" (or "No 'rows' field in
// Pinata response" when the answer has no rows). Asks for further pages (pageOffset 1000, 2000,
// ...) as long as a page comes back full. Errors: "JWT not set", the request's texts, the page's
// texts, and, for a service whose pages never end, "Failed to list Pinata files: the page at
// pageOffset <n> holds only rows of earlier pages" or "Failed to list Pinata files: the list goes
// on past <most_rows> rows".
Result<std::vector<PinataFile>> list_pinata_files(AppState& state, const PinningEndpoints& endpoints,
                                                  std::uint64_t most_rows = kMostPinListRows);

// Command body for the command table: no arguments; answers the JSON array.
Result<std::string> list_pinata_files_command(const CommandCall& call, BackendServices& services);

}  // namespace orvessa
