/*
 * Carries either a value or a Failure text in one variant, so a command returns success or error
 * through the same type.
 */
#pragma once
// A value or an error text: the only failure form a command knows.
#include <string>
#include <utility>
#include <variant>

namespace orvessa {

struct Failure {
  std::string text;
};

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function can return a plain value or fail(...) directly.
  Result(T value) : state_(std::move(value)) {}            // NOLINT(google-explicit-constructor)
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  // Asking for the value of a failure, or for error() of a success, throws
  // std::bad_variant_access.
  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const std::string& error() const { return std::get<Failure>(state_).text; }
  Failure failure() const { return std::get<Failure>(state_); }

 private:
  std::variant<T, Failure> state_;
};

struct Done {};
using Status = Result<Done>;

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

}  // namespace orvessa
