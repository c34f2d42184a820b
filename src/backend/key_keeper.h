#pragma once
// Where the encryption key is kept across restarts: a protected store of the platform (the
// window shell supplies one). The held key comes from the store whenever the store can tell what
// it keeps; a key is made only when it keeps none, and one that cannot be kept is made only when
// there is no store at all (the key then lives in memory only).
#include <string>

#include "backend/app_state.h"
#include "backend/random_source.h"
#include "core/result.h"

namespace orvessa {

enum class KeptKeyAnswer {
  found,        // the kept key is in `key`
  none_kept,    // the store is open and keeps no key
  no_store,     // no store to ask at all: keys live in memory only
  locked,       // a store is there but locked: it may keep a key that cannot be read now
  unreachable,  // a store is there but did not answer (`reason` says how)
};

struct KeptKeyLookup {
  KeptKeyAnswer answer = KeptKeyAnswer::none_kept;
  Bytes key;
  std::string reason;
};

class KeyKeeper {
 public:
  virtual ~KeyKeeper() = default;
  // What the store keeps. Never prompts and never unlocks: a locked store answers `locked` at
  // once, since a locked store's "nothing found" does not mean that nothing is kept.
  virtual KeptKeyLookup look_up() = 0;
  // Replaces the kept key. The key is never written anywhere in the clear.
  virtual Status keep(const Bytes& key) = 0;
};

// The upload's key step with a keeper: the held key; else, under state.key_keeping_lock, the kept
// key (printing "Loaded the kept encryption key"); else, when the store is open and keeps none, a
// new key that is kept before it is held (printing "Generated new encryption key"); with no store
// at all a new key held in memory only. A locked or silent store fails with a text asking to
// unlock it; a store that refuses the new key fails too, and in both cases no key is held.
Result<Bytes> take_or_make_kept_encryption_key(AppState& state, KeyKeeper& keeper, RandomFill random);

// The download's key step with a keeper: the held key, else the kept one (as above), else
// "Encryption key not set"; a locked or silent store fails with the text asking to unlock it.
Result<Bytes> take_held_or_kept_encryption_key(AppState& state, KeyKeeper& keeper);

// Start-up: holds the kept key, when one is kept and no key is held yet. With no store at all it
// prints one line saying that the key will not be kept; a locked or silent store is asked again
// by the next upload or download. Gives the store's answer.
KeptKeyAnswer load_kept_encryption_key(KeyKeeper& keeper, AppState& state);

// Keeps the key held now (after an import), in order with every other keeping of the key, so the
// last key kept is the last one held. A failure is told in one line (never the key); the key still
// serves this run from memory.
void keep_held_encryption_key(KeyKeeper& keeper, AppState& state);

}  // namespace orvessa
