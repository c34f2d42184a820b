// A pin-list page, with its rows and their recorded times, as the listing reads it from a real
// local service over HTTP. Input: the answer's Content-Type, a line feed, then its body. The first
// page meets the body under that Content-Type and every later page the same body again, so a full
// page also goes through the guard against a service that does not page on. A listing either
// fails with a text or answers files whose JSON the page reads back, every time exact.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/app_state.h"
#include "backend/pin_list.h"
#include "backend/records.h"
#include "support/fake_pinning_service.h"

namespace {

using orvessa::testing::Endpoint;
using orvessa::testing::FakePinningService;
using orvessa::testing::Fault;

constexpr std::uint64_t kLargestExactPageNumber = (std::uint64_t{1} << 53) - 1;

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
