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

// The most rows a listing reads before it gives up: a thousand full pages.
inline constexpr std::uint64_t kMostPinListRows = 1000 * kPinListPageLimit;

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
