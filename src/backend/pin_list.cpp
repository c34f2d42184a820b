#include "backend/pin_list.h"

#include <string>

#include <nlohmann/json.hpp>

#include "backend/key_commands.h"
#include "backend/pinning_client.h"
#include "backend/progress_log.h"
#include "backend/rfc3339.h"

namespace orvessa {
namespace {

using nlohmann::json;

// The row's metadata name, or none when the row is to be skipped.
const std::string* name_of(const json& row) {
  if (!row.is_object()) return nullptr;
  const auto metadata = row.find("metadata");
  if (metadata == row.end() || !metadata->is_object()) return nullptr;
  const auto name = metadata->find("name");
  if (name == metadata->end() || !name->is_string()) return nullptr;
  return name->get_ptr<const std::string*>();
}

const std::string* string_member(const json& row, const char* key) {
  const auto member = row.find(key);
  if (member == row.end() || !member->is_string()) return nullptr;
  return member->get_ptr<const std::string*>();
}

}  // namespace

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
  for (const json& row : *rows) {
    const std::string* name = name_of(row);
    if (name == nullptr) continue;
    const std::string* date = string_member(row, "date_pinned");
    if (date == nullptr) return fail("Missing date_pinned");
    auto seconds = parse_rfc3339_seconds(*date);
    if (!seconds) return fail("Failed to parse date: " + seconds.error());
    const std::string* cid = string_member(row, "ipfs_pin_hash");
    if (cid == nullptr) return fail("Missing ipfs_pin_hash");
    // Before 1970 the count is negative; its 64 bits are kept as they are (two's complement).
    page.files.push_back(PinataFile{*name, *cid, static_cast<std::uint64_t>(seconds.value())});
  }
  return page;
}

Result<std::vector<PinataFile>> list_pinata_files(AppState& state, const PinningEndpoints& endpoints) {
  print_line("Listing files from Pinata");
  auto token = take_token(state);
  if (!token) return token.failure();

  std::vector<PinataFile> files;
  for (std::uint64_t offset = 0;; offset += kPinListPageLimit) {
    auto body = fetch_pin_list(endpoints, token.value(), offset);
    if (!body) return body.failure();
    auto page = parse_pin_list_page(body.value());
    if (!page) return page.failure();
    if (!page.value().has_rows) {
      if (offset > 0) break;  // a later page without rows ends the list like a short one
      print_line("No 'rows' field in Pinata response");
      return files;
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
