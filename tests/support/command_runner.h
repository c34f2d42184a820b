#pragma once
// The backend as the shell drives it: one AppState, a real task runtime and the pinning endpoints
// a test chooses. Calls go through dispatch_command and their answers are awaited.
#include <chrono>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/app_state.h"
#include "backend/dispatch.h"
#include "core/task_runtime.h"
#include "support/recorded_call.h"

namespace orvessa::testing {

class CommandRunner {
 public:
  explicit CommandRunner(PinningEndpoints endpoints);
  ~CommandRunner();
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Dispatches the call and returns at once; the log receives its answer.
  std::shared_ptr<ReplyLog> start(std::string command, nlohmann::json arguments = nlohmann::json::object());
  // Dispatches the call and waits for its answer (a missing answer fails the test as an error
  // reply "no answer").
  CallReply run(std::string command, nlohmann::json arguments = nlohmann::json::object(),
                std::chrono::milliseconds timeout = std::chrono::seconds(60));

  AppState& state() { return state_; }
  BackendServices& services() { return services_; }
  void wait_idle() { tasks_.wait_idle(); }

 private:
  AppState state_;
  TaskRuntime tasks_;
  BackendServices services_;
};

}  // namespace orvessa::testing
