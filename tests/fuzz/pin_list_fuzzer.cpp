// A pin-list page, with its rows and their recorded times, as the listing reads it from a real
// local service over HTTP. Input: the answer's Content-Type, a line feed, then its body. The first
// page meets the body under that Content-Type and every later page the same body again, so a full
// page also goes through the guard against a service that does not page on. A listing either
// fails with a text or answers files whose JSON the page reads back, every time exact; and the
// page reader, which builds no tree, reads every body as its parsed tree says it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/app_state.h"
#include "backend/pin_list.h"
#include "backend/pin_list_page.h"
#include "backend/records.h"
#include "backend/rfc3339.h"
#include "support/fake_pinning_service.h"

namespace {

using orvessa::testing::Endpoint;
using orvessa::testing::FakePinningService;
using orvessa::testing::Fault;

constexpr std::uint64_t kLargestExactPageNumber = (std::uint64_t{1} << 53) - 1;

using nlohmann::json;

// What a page says, read from its parsed tree: the reference that the page reader, which never
// builds one, must agree with. Texts as the reader's; digests are the reader's own.
orvessa::Result<orvessa::PinListPage> page_from_tree(std::string_view body) {
  json answer;
  try {
    answer = json::parse(body);
  } catch (const json::exception& error) {
    return orvessa::fail(std::string("Failed to parse Pinata response: ") + error.what());
  }
  orvessa::PinListPage page;
  if (!answer.is_object() || !answer.contains("rows") || !answer["rows"].is_array()) return page;
  page.has_rows = true;
  for (const json& row : answer["rows"]) {
    ++page.row_count;
    if (!row.is_object() || !row.contains("metadata") || !row["metadata"].is_object()) continue;
    const json& metadata = row["metadata"];
    if (!metadata.contains("name") || !metadata["name"].is_string()) continue;
    if (!row.contains("date_pinned") || !row["date_pinned"].is_string()) return orvessa::fail("Missing date_pinned");
    auto seconds = orvessa::parse_rfc3339_seconds(row["date_pinned"].get<std::string>());
    if (!seconds) return orvessa::fail("Failed to parse date: " + seconds.error());
    if (!row.contains("ipfs_pin_hash") || !row["ipfs_pin_hash"].is_string()) {
      return orvessa::fail("Missing ipfs_pin_hash");
    }
    std::uint64_t modified = seconds.value() < 0 ? 0 : static_cast<std::uint64_t>(seconds.value());
    if (metadata.contains("keyvalues") && metadata["keyvalues"].is_object() &&
        metadata["keyvalues"].contains("mtime")) {
      const json& mtime = metadata["keyvalues"]["mtime"];
      if (mtime.is_string()) {
        const auto& text = mtime.get_ref<const std::string&>();
        std::uint64_t value = 0;
        bool exact = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        for (std::size_t i = 0; exact && i < text.size(); ++i) {
          value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
          exact = value <= kLargestExactPageNumber;
        }
        if (exact) modified = value;
      } else if (mtime.is_number_integer() && mtime >= 0 && mtime.get<std::uint64_t>() <= kLargestExactPageNumber) {
        modified = mtime.get<std::uint64_t>();  // -0 is read as a signed 0, and taken
      }
    }
    page.files.push_back({metadata["name"].get<std::string>(), row["ipfs_pin_hash"].get<std::string>(), modified});
  }
  return page;
}

void check_page_against_tree(std::string_view body) {
  const auto read = orvessa::read_pin_list_page(body, UINT64_MAX);
  const auto reference = page_from_tree(body);
  if (read.ok() != reference.ok()) std::abort();
  if (!read.ok()) {
    if (read.error() != reference.error()) std::abort();
    return;
  }
  const auto& page = read.value();
  if (page.files != reference.value().files || page.has_rows != reference.value().has_rows) std::abort();
  if (page.row_count != reference.value().row_count || page.row_digests.size() != page.row_count) std::abort();
}

void check_answer(const std::vector<orvessa::PinataFile>& files) {
  const auto answer = nlohmann::json::parse(orvessa::to_json_text(files));
  if (!answer.is_array() || answer.size() != files.size()) std::abort();
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (files[i].modified > kLargestExactPageNumber) std::abort();
    if (answer[i]["name"] != files[i].name || answer[i]["cid"] != files[i].cid) std::abort();
    if (answer[i]["modified"] != files[i].modified) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FakePinningService service;  // one service for the whole run: starting one costs a thread
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const std::string content_type(input.substr(0, line_end));
  const std::string body(line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1));
  service.set_pin_list_body(body);
  service.fail_next(Endpoint::pin_list, Fault{200, body, content_type});

  check_page_against_tree(body);

  orvessa::AppState state;
  state.token = service.token();
  const auto files = orvessa::list_pinata_files(state, service.endpoints());
  if (files.ok()) {
    check_answer(files.value());
  } else if (files.error().empty()) {
    std::abort();
  }
  return 0;
}
