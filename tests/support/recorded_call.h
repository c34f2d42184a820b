#pragma once
// Calls for driving dispatch_command directly: each records every reply its responder gives,
// and the thread that gave it, so tests can check "answered exactly once" and wait for tasks.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/command_call.h"

namespace orvessa::testing {

class ReplyLog {
 public:
  void add(CallReply reply);
  std::size_t count() const;
  // The first reply, waiting up to `timeout` for it; none when it did not come.
  std::optional<CallReply> wait_first(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
  std::thread::id answering_thread() const;

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable arrived_;
  std::vector<CallReply> replies_;
  std::thread::id thread_;
};

struct RecordedCall {
  CommandCall call;
  std::shared_ptr<ReplyLog> log;
};

RecordedCall make_call(std::string command, nlohmann::json arguments = nlohmann::json::object());
RecordedCall make_raw_call(std::string command, RawPayload payload);

}  // namespace orvessa::testing
