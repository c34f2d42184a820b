/*
 * Builds BackendServices over one AppState and TaskRuntime, sends calls through dispatch_command
 * and waits on each call's ReplyLog. The destructor waits for the runtime to go idle before the
 * members are destroyed.
 */
#include "support/command_runner.h"

#include <gtest/gtest.h>

namespace orvessa::testing {

// services_ is declared after state_ and tasks_, so both exist when it is built.
CommandRunner::CommandRunner(PinningEndpoints endpoints) : services_{state_, tasks_, std::move(endpoints)} {}

CommandRunner::~CommandRunner() { tasks_.wait_idle(); }

std::shared_ptr<ReplyLog> CommandRunner::start(std::string command, nlohmann::json arguments) {
  auto recorded = make_call(std::move(command), std::move(arguments));
  const bool handled = dispatch_command(recorded.call, services_);
  // A command dispatch reports as not handled fails the test but still returns its log.
  EXPECT_TRUE(handled);
  return recorded.log;
}

CallReply CommandRunner::run(std::string command, nlohmann::json arguments, std::chrono::milliseconds timeout) {
  auto log = start(std::move(command), std::move(arguments));
  auto reply = log->wait_first(timeout);
  EXPECT_TRUE(reply.has_value()) << "the call was not answered";
  if (!reply) return CallReply::error("no answer");
  return *reply;
}

}  // namespace orvessa::testing
