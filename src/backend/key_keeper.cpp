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

// What a failure text asks for once the keyring is open again.
struct Retry {
  std::string_view so_that;  // why the keyring must be open
  std::string_view then;     // what to do after
};

constexpr Retry kRetrySync{"so that the kept encryption key can be used", "sync again"};
constexpr Retry kRetryImport{"so that the imported key can be kept", "import it again"};

// What a command answers when the store could not be read.
std::string store_fault_text(const KeptKeyLookup& lookup, const Retry& retry) {
  const std::string ending = std::string(retry.so_that) + ", then " + std::string(retry.then);
  switch (lookup.answer) {
    case KeptKeyAnswer::locked: return "The keyring is locked: unlock it " + ending;
    case KeptKeyAnswer::not_running: return "The keyring is not running: start it and unlock it " + ending;
    case KeptKeyAnswer::unreadable:
      return "The keyring could not give the kept encryption key (" + lookup.reason + "): make sure it is unlocked " +
             ending;
    case KeptKeyAnswer::unreachable:
    case KeptKeyAnswer::found:
    case KeptKeyAnswer::none_kept:
    case KeptKeyAnswer::no_store: break;
  }
  return "The keyring did not answer (" + lookup.reason + "): make sure it runs and is unlocked " + ending;
}

bool store_can_be_read(KeptKeyAnswer answer) {
  return answer == KeptKeyAnswer::found || answer == KeptKeyAnswer::none_kept || answer == KeptKeyAnswer::no_store;
}

// What a command answers when the store did not keep a key; `what` names the key.
std::string keeping_failure_text(const KeepOutcome& keeping, std::string_view what, std::string_view then) {
  if (keeping.answer == KeepAnswer::unnoted) {
    return "The " + std::string(what) + " was not kept: the note that this installation keeps its key could not be " +
           "written (" + keeping.reason + "); make its folder writable, then " + std::string(then);
  }
  if (keeping.answer == KeepAnswer::unreachable) {
    return "The keyring did not answer (" + keeping.reason + "): make sure it runs and is unlocked so that the " +
           std::string(what) + " can be kept, then " + std::string(then);
  }
  return "The " + std::string(what) + " could not be kept in the keyring (" + keeping.reason +
         "): unlock the keyring, then " + std::string(then);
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
  if (!store_can_be_read(kept.answer)) return fail(store_fault_text(kept, kRetrySync));
  if (kept.answer == KeptKeyAnswer::found) return hold_unless_held(state, kept.key, "Loaded the kept encryption key");
  if (auto held = copy_held_key(state)) return std::move(*held);  // imported while the store was asked
  if (when_none == WhenNoneKept::report) return fail(kKeyNotSet);

  Bytes fresh(32);
  if (auto drawn = random(fresh); !drawn) return drawn.failure();  // nothing held: the next upload tries again
  if (kept.answer == KeptKeyAnswer::none_kept) {
    // Kept before it is held: no file is ever sealed under a key that a store refused.
    if (const KeepOutcome keeping = keeper.keep(fresh); keeping.answer != KeepAnswer::kept) {
      return fail(keeping_failure_text(keeping, "new encryption key", "sync again"));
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

Status import_kept_encryption_key(AppState& state, KeyKeeper& keeper, Bytes key) {
  std::lock_guard order(state.key_keeping_lock);
  const KeptKeyLookup kept = keeper.look_up();
  if (!store_can_be_read(kept.answer)) return fail(store_fault_text(kept, kRetryImport));
  if (kept.answer != KeptKeyAnswer::no_store) {
    if (const KeepOutcome keeping = keeper.keep(key); keeping.answer != KeepAnswer::kept) {
      return fail(keeping_failure_text(keeping, "imported key", "import it again"));
    }
  }
  std::lock_guard hold(state.encryption_key_lock);
  state.encryption_key = std::move(key);
  print_line("Encryption key imported successfully");
  return Done{};
}

}  // namespace orvessa
