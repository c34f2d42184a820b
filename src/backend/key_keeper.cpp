#include "backend/key_keeper.h"

#include <mutex>

#include "backend/progress_log.h"

namespace orvessa {

void keep_encryption_key(KeyKeeper* keeper, const Bytes& key) {
  if (keeper == nullptr) return;
  if (auto kept = keeper->keep(key); !kept) {
    print_line("Encryption key not kept across restarts: " + kept.error());
  }
}

bool load_kept_encryption_key(KeyKeeper& keeper, AppState& state) {
  auto loaded = keeper.load();
  if (!loaded) {
    print_line("Credential store unavailable, the encryption key will not be kept across restarts: " +
               loaded.error());
    return false;
  }
  if (loaded.value()) {
    std::lock_guard hold(state.encryption_key_lock);
    state.encryption_key = std::move(*loaded.value());
    print_line("Loaded the kept encryption key");
  }
  return true;
}

}  // namespace orvessa
