#pragma once
// Where the encryption key is kept across restarts: a protected store of the platform (the
// window shell supplies one). The held key comes from the store whenever the store can tell what
// it keeps; a key is made only when it keeps none, and one that cannot be kept is made only when
// there is no store at all and none ever kept this installation's key (the key then lives in
// memory only).
#include <string>

#include "backend/app_state.h"
#include "backend/random_source.h"
#include "core/result.h"

namespace orvessa {

enum class KeptKeyAnswer {
  found,        // the kept key is in `key`
  none_kept,    // the store is open and keeps no key
  no_store,     // no store to ask at all, and none ever kept a key: keys live in memory only
  locked,       // a store is there but locked: it may keep a key that cannot be read now
  not_running,  // no store answers, but one keeps this installation's key: as good as locked
  unreachable,  // a store is there but did not answer (`reason` says how)
  unreadable,   // the store lists a kept key but could not give its secret (`reason` says why)
};

struct KeptKeyLookup {
  KeptKeyAnswer answer = KeptKeyAnswer::none_kept;
  Bytes key;
  std::string reason;
};

enum class KeepAnswer {
  kept,         // the store keeps the key now
  refused,      // the store answered, but does not keep it (`reason` says why)
  unreachable,  // the store did not answer in time (`reason` says so)
  unnoted,      // the store was not asked: the note that a key is kept could not be written
};

struct KeepOutcome {
  KeepAnswer answer = KeepAnswer::kept;
  std::string reason;
};

class KeyKeeper {
 public:
  virtual ~KeyKeeper() = default;
  // What the store keeps. Never prompts and never unlocks: a locked store answers `locked` at
  // once, since a locked store's "nothing found" does not mean that nothing is kept.
  virtual KeptKeyLookup look_up() = 0;
  // Replaces the kept key, waiting a bounded time. The key is never written anywhere in the clear.
  virtual KeepOutcome keep(const Bytes& key) = 0;
};

// The upload's key step with a keeper: the held key; else, under state.key_keeping_lock, the kept
// key (printing "Loaded the kept encryption key"); else, when the store is open and keeps none, a
// new key that is kept before it is held (printing "Generated new encryption key"); with no store
// at all a new key held in memory only. A store that cannot be read (locked, not running, silent)
// fails with a text asking to start or unlock it; a store that refuses or does not answer to the
// new key fails too, and in every such case no key is held.
Result<Bytes> take_or_make_kept_encryption_key(AppState& state, KeyKeeper& keeper, RandomFill random);

// The download's and the export's key step with a keeper: the held key, else the kept one (as
// above), else "Encryption key not set"; a store that cannot be read fails as above.
Result<Bytes> take_held_or_kept_encryption_key(AppState& state, KeyKeeper& keeper);

// Start-up: holds the kept key, when one is kept and no key is held yet. With no store at all it
// prints one line saying that the key will not be kept; a store that cannot be read now is asked
// again by the next command that needs the key. Gives the store's answer.
KeptKeyAnswer load_kept_encryption_key(KeyKeeper& keeper, AppState& state);

// The import with a keeper, in order with every other keeping of the key: the key is kept first
// and held after (printing "Encryption key imported successfully"), so the held key is always one
// that a restart finds again. A store that cannot be read, refuses or does not answer fails the
// import with a text saying so, and neither the held nor the kept key changes. With no store at
// all the key is held in memory only.
Status import_kept_encryption_key(AppState& state, KeyKeeper& keeper, Bytes key);

}  // namespace orvessa
