#pragma once
// The backend's one shared state. Each field has its own lock, held only to copy a value in or
// out (and to print that step's line); no code holds both.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvessa {

using Bytes = std::vector<std::uint8_t>;

struct AppState {
  std::mutex token_lock;
  std::optional<std::string> token;  // guarded by token_lock

  std::mutex encryption_key_lock;
  std::optional<Bytes> encryption_key;  // guarded by encryption_key_lock

  // Orders the asking and writing of the key's store (which can be slow): held across one store
  // call and never taken under encryption_key_lock, so reading the held key never waits for it.
  std::mutex key_keeping_lock;
};

}  // namespace orvessa
