#pragma once
// The token and key commands, and the key step of an upload. Each holds one lock of AppState
// only to copy a value in or out and to print that step's line; neither the token nor the key is
// ever printed.
#include <string>
#include <string_view>

#include "backend/app_state.h"
#include "backend/dispatch.h"
#include "backend/key_keeper.h"
#include "backend/random_source.h"
#include "core/result.h"

namespace orvessa {

// Stores the token unchanged and prints "JWT set successfully".
void set_jwt(AppState& state, std::string jwt);

// The held key as key text, or "Encryption key not set". With a keeper and no key held, the
// command asks the store as a download does (take_held_or_kept_encryption_key), as a task.
Result<std::string> export_encryption_key(AppState& state);

// Without a keeper (memory only): decodes before locking; on success replaces the key and prints
// "Encryption key imported successfully". Errors: "Invalid key: " + the decoding error; the held
// key is then unchanged. With a keeper the command keeps the key before it holds it
// (import_kept_encryption_key), and runs as a task, so the window never waits for the store.
Status import_encryption_key(AppState& state, std::string_view key_hex);

// The upload's key step. Without a keeper (memory only): under one hold of the key's lock, when
// no key is held draw 32 bytes, store them and print "Generated new encryption key"; then copy
// the key. With a keeper, the kept key comes first (take_or_make_kept_encryption_key). A failing
// random source answers its error text and leaves the state as it was (still no key).
Result<Bytes> take_or_make_encryption_key(AppState& state, RandomFill random = fill_random,
                                          KeyKeeper* keeper = nullptr);

// The download's key step: the key, copied; with a keeper and no key held, the kept key
// (take_held_or_kept_encryption_key); "Encryption key not set" when there is none.
Result<Bytes> take_encryption_key(AppState& state, KeyKeeper* keeper = nullptr);

// The token, copied; "JWT not set" when none is held (an empty token counts as held).
Result<std::string> take_token(AppState& state);

// Command bodies for the command table (argument reading included; answers as JSON text).
Result<std::string> set_jwt_command(const CommandCall& call, BackendServices& services);
Result<std::string> export_encryption_key_command(const CommandCall& call, BackendServices& services);
Result<std::string> import_encryption_key_command(const CommandCall& call, BackendServices& services);

}  // namespace orvessa
