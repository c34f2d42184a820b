#pragma once
// One call of the page to a command, as the shell hands it over: the name, the arguments (JSON,
// or raw bytes) and the means to answer it exactly once. No GUI library is involved, so tests
// drive the command table directly.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvessa {

using RawPayload = std::vector<std::uint8_t>;
using CallArguments = std::variant<nlohmann::json, RawPayload>;

// The answer to a call: a JSON text on success, an error text on failure.
struct CallReply {
  bool is_error = false;
  std::string text;

  static CallReply value(std::string json_text) { return {false, std::move(json_text)}; }
  static CallReply error(std::string error_text) { return {true, std::move(error_text)}; }
};

// Delivers the reply once. A responder dropped without answering rejects the call, so a page
// never waits forever on a call that a fault lost.
class CallResponder {
 public:
  using Sink = std::function<void(CallReply)>;

  CallResponder() = default;
  explicit CallResponder(Sink sink) : sink_(std::move(sink)) {}
  CallResponder(const CallResponder&) = delete;
  CallResponder& operator=(const CallResponder&) = delete;
  CallResponder(CallResponder&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }
  CallResponder& operator=(CallResponder&& other) noexcept {
    if (this != &other) {
      drop();
      sink_ = std::move(other.sink_);
      other.sink_ = nullptr;
    }
    return *this;
  }
  ~CallResponder() { drop(); }

  bool answered() const { return !sink_; }

  void reply(CallReply reply) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    sink_ = nullptr;
    sink(std::move(reply));
  }
  void resolve(std::string json_text) { reply(CallReply::value(std::move(json_text))); }
  void reject(std::string error_text) { reply(CallReply::error(std::move(error_text))); }

 private:
  void drop() noexcept {
    if (sink_) {
      try {
        reply(CallReply::error("The call ended without an answer"));
      } catch (...) {
      }
    }
  }

  Sink sink_;
};

struct CommandCall {
  std::string command;
  CallArguments arguments = nlohmann::json::object();
  CallResponder responder;
};

}  // namespace orvessa
