#pragma once
// The shell's state registry: at most one value of each type, kept for the whole run and handed to
// every command that asks for it.
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "core/result.h"

namespace orvessa {

class ManagedState {
 public:
  // Refuses a second value of a type already registered (the first stays) and a null value.
  template <class T>
  Status manage(std::unique_ptr<T> value) {
    if (!value) return fail(std::string("no value given for state of type ") + typeid(T).name());
    const std::type_index key(typeid(T));
    if (values_.contains(key)) return fail(std::string("state of type ") + typeid(T).name() + " is already managed");
    values_.emplace(key, std::shared_ptr<void>(std::move(value)));
    return Done{};
  }

  template <class T>
  T* find() const {
    const auto found = values_.find(std::type_index(typeid(T)));
    return found == values_.end() ? nullptr : static_cast<T*>(found->second.get());
  }

  template <class T>
  bool contains() const {
    return find<T>() != nullptr;
  }

  std::size_t size() const { return values_.size(); }

 private:
  // shared_ptr<void> keeps each value's own deleter without a common base class.
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace orvessa
