#include "backend/pin_list.h"

#include <optional>
#include <string>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "backend/json_digest.h"
#include "backend/key_commands.h"
#include "backend/pinning_client.h"
#include "backend/progress_log.h"
#include "backend/rfc3339.h"

namespace orvessa {
namespace {

// The rows of one pin-list answer, and how many rows the page held (named or not).
struct PinListPage {
  std::vector<PinataFile> files;
  std::size_t row_count = 0;
  bool has_rows = false;                 // false: no "rows" array in the answer
  std::vector<std::size_t> row_digests;  // a digest of each row, named or not, in order
};

using nlohmann::json;

// The largest whole number that the page's numbers carry exactly (2^53 - 1); a `modified` beyond
// it could not come back unchanged in a download call.
constexpr std::uint64_t kLargestExactPageNumber = (std::uint64_t{1} << 53) - 1;

// The row's metadata object, when it has one.
const json* metadata_of(const json& row) {
  if (!row.is_object()) return nullptr;
  const auto metadata = row.find("metadata");
  if (metadata == row.end() || !metadata->is_object()) return nullptr;
  return &*metadata;
}

// The row's metadata name, or none when the row is to be skipped.
const std::string* name_of(const json& metadata) {
  const auto name = metadata.find("name");
  if (name == metadata.end() || !name->is_string()) return nullptr;
  return name->get_ptr<const std::string*>();
}

std::optional<std::uint64_t> decimal_number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    if (value > kLargestExactPageNumber) return std::nullopt;
  }
  return value;
}

// The modification time that the upload recorded in the row's "keyvalues": a text of decimal
// digits (as this program writes it) or a whole number that is not negative (as the service may
// answer it). Anything else, or none, is no recorded time.
std::optional<std::uint64_t> recorded_mtime(const json& metadata) {
  const auto keyvalues = metadata.find("keyvalues");
  if (keyvalues == metadata.end() || !keyvalues->is_object()) return std::nullopt;
  const auto mtime = keyvalues->find("mtime");
  if (mtime == keyvalues->end()) return std::nullopt;
  if (mtime->is_string()) return decimal_number(mtime->get_ref<const std::string&>());
  if (!mtime->is_number_integer()) return std::nullopt;  // true of signed and unsigned numbers
  if (!mtime->is_number_unsigned() && mtime->get<std::int64_t>() < 0) return std::nullopt;
  const auto seconds = mtime->get<std::uint64_t>();
  if (seconds > kLargestExactPageNumber) return std::nullopt;
  return seconds;
}

const std::string* string_member(const json& row, const char* key) {
  const auto member = row.find(key);
  if (member == row.end() || !member->is_string()) return nullptr;
  return member->get_ptr<const std::string*>();
}

// Reads one answer. A file's `modified` is the modification time recorded in the row's metadata
// "keyvalues" under "mtime" (decimal digits, or a whole number not below 0, at most 2^53 - 1),
// else its "date_pinned" in whole seconds, 0 for a date before 1970. Unnamed rows are skipped
// silently; a named row without a string "date_pinned" or "ipfs_pin_hash" fails the page
// ("Missing date_pinned", "Missing ipfs_pin_hash"), a date that does not parse fails with
// "Failed to parse date: " + the reason, and a body that is not JSON with
// "Failed to parse Pinata response: " + the parser's text.
Result<PinListPage> parse_pin_list_page(std::string_view body) {
  json answer;
  try {
    answer = json::parse(body);
  } catch (const json::exception& error) {
    return fail(std::string("Failed to parse Pinata response: ") + error.what());
  }
  PinListPage page;
  if (!answer.is_object()) return page;
  const auto rows = answer.find("rows");
  if (rows == answer.end() || !rows->is_array()) return page;
  page.has_rows = true;
  page.row_count = rows->size();
  page.row_digests.reserve(rows->size());
  for (const json& row : *rows) {
    page.row_digests.push_back(json_digest(row));
    const json* metadata = metadata_of(row);
    const std::string* name = metadata == nullptr ? nullptr : name_of(*metadata);
    if (name == nullptr) continue;
    const std::string* date = string_member(row, "date_pinned");
    if (date == nullptr) return fail("Missing date_pinned");
    auto seconds = parse_rfc3339_seconds(*date);
    if (!seconds) return fail("Failed to parse date: " + seconds.error());
    const std::string* cid = string_member(row, "ipfs_pin_hash");
    if (cid == nullptr) return fail("Missing ipfs_pin_hash");
    // The time the upload recorded is the file's own; a pin without one (made by another program
    // or an older version) is dated by its pinning, and a pinning before 1970 counts as 0.
    const std::uint64_t pinned = seconds.value() < 0 ? 0 : static_cast<std::uint64_t>(seconds.value());
    page.files.push_back(PinataFile{*name, *cid, recorded_mtime(*metadata).value_or(pinned)});
  }
  return page;
}

}  // namespace

Result<std::vector<PinataFile>> list_pinata_files(AppState& state, const PinningEndpoints& endpoints,
                                                  PinListBounds bounds) {
  print_line("Listing files from Pinata");
  auto token = take_token(state);
  if (!token) return token.failure();

  std::vector<PinataFile> files;
  // Every loop over the service's pages ends: a page that brings no row unseen before means the
  // service does not page on (it ignores pageOffset), and a list cannot outgrow its bounds.
  std::unordered_set<std::size_t> seen_rows;
  std::uint64_t text_bytes = 0;
  for (std::uint64_t offset = 0;; offset += kPinListPageLimit) {
    auto body = fetch_pin_list(endpoints, token.value(), offset);
    if (!body) return body.failure();
    text_bytes += body.value().size();
    if (text_bytes > bounds.bytes) {
      return fail("Failed to list Pinata files: the list goes on past " + std::to_string(bounds.bytes) + " bytes");
    }
    auto page = parse_pin_list_page(body.value());
    if (!page) return page.failure();
    if (!page.value().has_rows) {
      if (offset > 0) break;  // a later page without rows ends the list like a short one
      print_line("No 'rows' field in Pinata response");
      return files;
    }
    // The rows before this page and its own; a list of exactly bounds.rows rows still passes,
    // which takes the (empty) page after its last full one to tell.
    if (offset + page.value().row_count > bounds.rows) {
      return fail("Failed to list Pinata files: the list goes on past " + std::to_string(bounds.rows) + " rows");
    }
    bool brought_new_row = false;
    for (const std::size_t digest : page.value().row_digests) brought_new_row |= seen_rows.insert(digest).second;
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
