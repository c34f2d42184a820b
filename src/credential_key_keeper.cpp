/*
 * Keeps the encryption key as key text under one program-owned credential item, translating the
 * store's answers into the keeper's own answer kinds.
 */
#include "credential_key_keeper.h"

#include <string_view>
#include <utility>

#include "backend/key_text.h"

namespace orvessa {
namespace {

constexpr char kKeptKeyName[] = "encryption_key";

KeptKeyAnswer kept_key_answer(CredentialAnswer answer) {
  switch (answer) {
    case CredentialAnswer::found: return KeptKeyAnswer::found;
    case CredentialAnswer::none_kept: return KeptKeyAnswer::none_kept;
    case CredentialAnswer::no_store: return KeptKeyAnswer::no_store;
    case CredentialAnswer::locked: return KeptKeyAnswer::locked;
    case CredentialAnswer::unreadable: return KeptKeyAnswer::unreadable;
    // Both unreachable and any value outside the listed ones end up as unreachable below.
    case CredentialAnswer::unreachable: break;
  }
  return KeptKeyAnswer::unreachable;
}

KeepAnswer keep_answer(CredentialWriteAnswer answer) {
  switch (answer) {
    case CredentialWriteAnswer::stored: return KeepAnswer::kept;
    case CredentialWriteAnswer::refused: return KeepAnswer::refused;
    case CredentialWriteAnswer::unreachable: break;
  }
  return KeepAnswer::unreachable;
}

}  // namespace

KeptKeyLookup CredentialKeyKeeper::look_up() {
  Bytes key;
  // Given to the store as its test of a stored text: only a text that decodes to at least one byte
  // is accepted, and its bytes are saved in key.
  const auto usable = [&key](std::string_view text) {
    auto decoded = decode_key_text(text);
    if (!decoded || decoded.value().empty()) return false;
    key = std::move(decoded).value();
    return true;
  };
  StoredCredential stored = store_.look_up(CredentialOwner::program, kKeptKeyName, usable);
  KeptKeyLookup lookup{kept_key_answer(stored.answer), {}, std::move(stored.reason)};
  // The key is handed out only with a found answer, so every other answer carries an empty key and
  // just the store's reason.
  if (lookup.answer == KeptKeyAnswer::found) lookup.key = std::move(key);
  return lookup;
}

KeepOutcome CredentialKeyKeeper::keep(const Bytes& key) {
  CredentialWrite written = store_.store(CredentialOwner::program, kKeptKeyName, encode_key_text(key));
  return KeepOutcome{keep_answer(written.answer), std::move(written.reason)};
}

}  // namespace orvessa
