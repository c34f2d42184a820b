#include "backend/key_keeper.h"

#include <mutex>
#include <optional>
#include <string_view>

#include "backend/progress_log.h"

namespace orvessa {
namespace {

constexpr char kKeyNotSet[] = "Encryption key not set";

std::optional<Bytes> copy_held_key(AppState& state) {
  std::lock_guard hold(state.encryption_key_lock);
  return state.encryption_key;
}

// Holds `key` unless a key came first (an import while the store was asked) and answers the key
// held afterwards; the line is printed only when `key` became the held one.
Bytes hold_unless_held(AppState& state, Bytes key, std::string_view line) {
  std::lock_guard hold(state.encryption_key_lock);
  if (!state.encryption_key) {
    state.encryption_key = std::move(key);
    print_line(line);
  }
  return *state.encryption_key;
}

enum class WhenNoneKept { make, report };

// What an upload or download answers when the store could not be read.
std::string unreadable_store_text(const KeptKeyLookup& lookup) {
  if (lookup.answer == KeptKeyAnswer::locked) {
    return "The keyring is locked: unlock it so that the kept encryption key can be used, then sync again";
  }
  return "The keyring did not answer (" + lookup.reason +
         "): make sure it runs and is unlocked so that the kept encryption key can be used, then sync again";
}

// The shared key step. The store is asked and written only under key_keeping_lock, never under
// encryption_key_lock: reading the held key never waits for the store, and two steps that find
// no key ask the store one after the other, so the second finds the key the first held.
Result<Bytes> take_key_from_state_or_store(AppState& state, KeyKeeper& keeper, WhenNoneKept when_none,
                                           RandomFill random) {
  if (auto held = copy_held_key(state)) return std::move(*held);
  std::lock_guard order(state.key_keeping_lock);
  if (auto held = copy_held_key(state)) return std::move(*held);

  const KeptKeyLookup kept = keeper.look_up();
  switch (kept.answer) {
    case KeptKeyAnswer::found: return hold_unless_held(state, kept.key, "Loaded the kept encryption key");
    case KeptKeyAnswer::locked:
    case KeptKeyAnswer::unreachable: return fail(unreadable_store_text(kept));
    case KeptKeyAnswer::none_kept:
    case KeptKeyAnswer::no_store: break;
  }
  if (auto held = copy_held_key(state)) return std::move(*held);  // imported while the store was asked
  if (when_none == WhenNoneKept::report) return fail(kKeyNotSet);

  Bytes fresh(32);
  if (auto drawn = random(fresh); !drawn) return drawn.failure();  // nothing held: the next upload tries again
  if (kept.answer == KeptKeyAnswer::none_kept) {
    // Kept before it is held: no file is ever sealed under a key that a store refused.
    if (auto stored = keeper.keep(fresh); !stored) {
      return fail("The new encryption key could not be kept in the keyring (" + stored.error() +
                  "): unlock the keyring, then sync again");
    }
  }
  return hold_unless_held(state, std::move(fresh), "Generated new encryption key");
}

}  // namespace

Result<Bytes> take_or_make_kept_encryption_key(AppState& state, KeyKeeper& keeper, RandomFill random) {
  return take_key_from_state_or_store(state, keeper, WhenNoneKept::make, random);
}

Result<Bytes> take_held_or_kept_encryption_key(AppState& state, KeyKeeper& keeper) {
  return take_key_from_state_or_store(state, keeper, WhenNoneKept::report, fill_random);
}

KeptKeyAnswer load_kept_encryption_key(KeyKeeper& keeper, AppState& state) {
  std::lock_guard order(state.key_keeping_lock);
  if (copy_held_key(state)) return KeptKeyAnswer::found;  // an import came first: it stands
  const KeptKeyLookup kept = keeper.look_up();
  if (kept.answer == KeptKeyAnswer::found) {
    hold_unless_held(state, kept.key, "Loaded the kept encryption key");
  } else if (kept.answer == KeptKeyAnswer::no_store) {
    print_line("Credential store unavailable, the encryption key will not be kept across restarts: " + kept.reason);
  }
  return kept.answer;
}

void keep_held_encryption_key(KeyKeeper& keeper, AppState& state) {
  std::lock_guard order(state.key_keeping_lock);
  const auto held = copy_held_key(state);
  if (!held) return;
  if (auto kept = keeper.keep(*held); !kept) {
    print_line("Encryption key not kept across restarts: " + kept.error());
  }
}

}  // namespace orvessa
