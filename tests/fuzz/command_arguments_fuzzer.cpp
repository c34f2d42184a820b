// The page's command arguments, through the one entry the page reaches (dispatch_command) on a
// fresh backend. Input: a byte that picks the command (one of the seven, or a name it does not
// have), then the arguments: JSON when they parse as JSON, else raw bytes, as the shell may hand
// either over. A command the backend has is answered exactly once, with JSON or an error text;
// any other is left to the shell.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "backend/app_state.h"
#include "backend/dispatch.h"
#include "core/task_runtime.h"
#include "support/recorded_call.h"

namespace {

constexpr std::string_view kCommands[] = {
    "set_jwt",           "export_encryption_key",     "import_encryption_key", "read_directory", "encrypt_and_upload",
    "list_pinata_files", "download_and_decrypt_file", "no_such_command"};
constexpr std::size_t kKnownCommands = std::size(kCommands) - 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t picked = data[0] % std::size(kCommands);
  const std::string command(kCommands[picked]);
  const std::string_view arguments(reinterpret_cast<const char*>(data + 1), size - 1);

  auto parsed = nlohmann::json::parse(arguments, nullptr, false);
  auto recorded = parsed.is_discarded()
                      ? orvessa::testing::make_raw_call(command, orvessa::RawPayload(data + 1, data + size))
                      : orvessa::testing::make_call(command, std::move(parsed));

  orvessa::AppState state;
  orvessa::TaskRuntime tasks;
  // Nothing listens there: a fresh backend holds no token or key, so no command gets that far.
  orvessa::BackendServices services{state, tasks, {"http://127.0.0.1:9", "http://127.0.0.1:9", "", 5}};
  const bool handled = orvessa::dispatch_command(recorded.call, services);
  if (handled != (picked < kKnownCommands)) std::abort();
  if (!handled) return 0;
  const auto reply = recorded.log->wait_first(std::chrono::seconds(30));
  tasks.wait_idle();
  if (!reply || recorded.log->count() != 1) std::abort();
  if (reply->is_error ? reply->text.empty() : nlohmann::json::parse(reply->text, nullptr, false).is_discarded()) {
    std::abort();
  }
  return 0;
}
