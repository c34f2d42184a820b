/*
 * Builds test calls whose responder appends each reply to a shared ReplyLog. One mutex guards the
 * replies and the first answering thread, and every add wakes any waiters. make_call and
 * make_raw_call differ only in the argument form that make_with wraps.
 */
#include "support/recorded_call.h"

namespace orvessa::testing {

void ReplyLog::add(CallReply reply) {
  {
    std::lock_guard hold(lock_);
    // Only the first reply's thread is kept, so later replies leave answering_thread unchanged.
    if (replies_.empty()) thread_ = std::this_thread::get_id();
    replies_.push_back(std::move(reply));
  }
  // The notification comes after the lock is released, so a woken wait_first can take the mutex at
  // once.
  arrived_.notify_all();
}

std::size_t ReplyLog::count() const {
  std::lock_guard hold(lock_);
  return replies_.size();
}

std::optional<CallReply> ReplyLog::wait_first(std::chrono::milliseconds timeout) const {
  std::unique_lock hold(lock_);
  if (!arrived_.wait_for(hold, timeout, [&] { return !replies_.empty(); })) return std::nullopt;
  return replies_.front();
}

std::thread::id ReplyLog::answering_thread() const {
  std::lock_guard hold(lock_);
  return thread_;
}

namespace {

RecordedCall make_with(std::string command, CallArguments arguments) {
  // The responder lambda holds its own shared_ptr to the log, so the log lives as long as either
  // the responder or the RecordedCall.
  auto log = std::make_shared<ReplyLog>();
  CommandCall call{std::move(command), std::move(arguments),
                   CallResponder([log](CallReply reply) { log->add(std::move(reply)); })};
  return RecordedCall{std::move(call), log};
}

}  // namespace

RecordedCall make_call(std::string command, nlohmann::json arguments) {
  return make_with(std::move(command), CallArguments(std::move(arguments)));
}

RecordedCall make_raw_call(std::string command, RawPayload payload) {
  return make_with(std::move(command), CallArguments(std::move(payload)));
}

}  // namespace orvessa::testing
