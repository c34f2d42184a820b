#include "backend/pin_list.h"

#include <string>
#include <unordered_set>

#include "backend/key_commands.h"
#include "backend/pin_list_page.h"
#include "backend/pinning_client.h"
#include "backend/progress_log.h"

namespace orvessa {

Result<std::vector<PinataFile>> list_pinata_files(AppState& state, const PinningEndpoints& endpoints,
                                                  PinListBounds bounds) {
  print_line("Listing files from Pinata");
  auto token = take_token(state);
  if (!token) return token.failure();

  std::vector<PinataFile> files;
  // Every loop over the service's pages ends: a page that brings no row unseen before means the
  // service does not page on (it ignores pageOffset), and a list cannot outgrow its bounds.
  std::unordered_set<std::uint64_t> seen_rows;
  std::uint64_t text_bytes = 0;
  for (std::uint64_t offset = 0;; offset += kPinListPageLimit) {
    auto body = fetch_pin_list(endpoints, token.value(), offset);
    if (!body) return body.failure();
    text_bytes += body.value().size();
    if (text_bytes > bounds.bytes) {
      return fail("Failed to list Pinata files: the list goes on past " + std::to_string(bounds.bytes) + " bytes");
    }
    // The rows before this page and its own; a list of exactly bounds.rows rows still passes,
    // which takes the (empty) page after its last full one to tell.
    auto page = read_pin_list_page(body.value(), offset < bounds.rows ? bounds.rows - offset : 0);
    if (!page) return page.failure();
    if (page.value().over_row_limit) {
      return fail("Failed to list Pinata files: the list goes on past " + std::to_string(bounds.rows) + " rows");
    }
    if (!page.value().has_rows) {
      if (offset > 0) break;  // a later page without rows ends the list like a short one
      print_line("No 'rows' field in Pinata response");
      return files;
    }
    bool brought_new_row = false;
    for (const std::uint64_t digest : page.value().row_digests) brought_new_row |= seen_rows.insert(digest).second;
    if (offset > 0 && !brought_new_row && page.value().row_count > 0) {
      return fail("Failed to list Pinata files: the page at pageOffset " + std::to_string(offset) +
                  " holds only rows of earlier pages");
    }
    files.insert(files.end(), std::make_move_iterator(page.value().files.begin()),
                 std::make_move_iterator(page.value().files.end()));
    // A short page is the last one; a full one may have more behind it.
    if (page.value().row_count < kPinListPageLimit) break;
  }
  print_line("Parsed " + std::to_string(files.size()) + " files from Pinata");
  return files;
}

Result<std::string> list_pinata_files_command(const CommandCall&, BackendServices& services) {
  auto files = list_pinata_files(services.state, services.endpoints);
  if (!files) return files.failure();
  return to_json_text(files.value());
}

}  // namespace orvessa
