#pragma once
// list_pinata_files: the account's pinned files, in the service's order, page after page.
#include <string_view>
#include <vector>

#include "backend/app_state.h"
#include "backend/dispatch.h"
#include "backend/pinning_client.h"
#include "backend/pinning_endpoints.h"
#include "backend/records.h"
#include "core/result.h"

namespace orvessa {

// The most rows a listing takes: a thousand full pages. A list longer than that is refused.
inline constexpr std::uint64_t kMostPinListRows = 1000 * kPinListPageLimit;
// The most bytes of page text a listing takes, all pages together. A real row is about 500 bytes,
// about 700 with a name of the longest a file system allows, so an account of kMostPinListRows
// rows needs about a third of this at most; only a service that pads its answers comes near it.
inline constexpr std::uint64_t kMostPinListBytes = std::uint64_t{2} << 30;

// How much of a list a listing takes before it gives up; tests shrink the bounds.
struct PinListBounds {
  std::uint64_t rows = kMostPinListRows;
  std::uint64_t bytes = kMostPinListBytes;
};

// Prints "Listing files from Pinata", then "Parsed <n> files from Pinata" (or "No 'rows' field in
// Pinata response" when the answer has no rows). Asks for further pages (pageOffset 1000, 2000,
// ...) as long as a page comes back full. Errors: "JWT not set", the request's texts, the page's
// texts, and, for a service whose pages never end, "Failed to list Pinata files: the page at
// pageOffset <n> holds only rows of earlier pages", "Failed to list Pinata files: the list goes
// on past <bounds.rows> rows" or "Failed to list Pinata files: the list goes on past
// <bounds.bytes> bytes". A list of exactly bounds.rows rows is listed whole.
Result<std::vector<PinataFile>> list_pinata_files(AppState& state, const PinningEndpoints& endpoints,
                                                  PinListBounds bounds = {});

// Command body for the command table: no arguments; answers the JSON array.
Result<std::string> list_pinata_files_command(const CommandCall& call, BackendServices& services);

}  // namespace orvessa
