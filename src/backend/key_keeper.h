#pragma once
// Where the encryption key is kept across restarts: a protected store of the platform (the
// window shell supplies one). The backend works without it, with the key in memory only.
#include <optional>

#include "backend/app_state.h"
#include "core/result.h"

namespace orvessa {

class KeyKeeper {
 public:
  virtual ~KeyKeeper() = default;
  // The kept key, or nothing when none is kept (a locked store reads as empty). An error text
  // when the store cannot be reached at all.
  virtual Result<std::optional<Bytes>> load() = 0;
  // Replaces the kept key. The key is never written anywhere in the clear.
  virtual Status keep(const Bytes& key) = 0;
};

// Keeps a key that has just become the held one; a failure is told in one line (never the key)
// and otherwise ignored, since the key still serves this run from memory. Null keeper: nothing.
void keep_encryption_key(KeyKeeper* keeper, const Bytes& key);

// Start-up: puts the kept key, when there is one, into the state. Gives false when the store
// cannot be reached; it has then printed one line saying the key will not be kept.
bool load_kept_encryption_key(KeyKeeper& keeper, AppState& state);

}  // namespace orvessa
