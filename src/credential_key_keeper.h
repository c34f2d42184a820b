#pragma once
// This application's key keeper: the encryption key as key text (backend/key_text.h) in the
// shell's credential store, under the program's own item "encryption_key". Start-up makes it over
// the store of the platform (window_shell/platform.h).
#include "backend/key_keeper.h"
#include "window_shell/credential_store.h"

namespace orvessa {

class CredentialKeyKeeper final : public KeyKeeper {
 public:
  // The store must outlive the keeper.
  explicit CredentialKeyKeeper(CredentialStore& store) : store_(store) {}

  // A damaged item (not key text, or no bytes) is as good as none: the next key that is made or
  // imported replaces it.
  KeptKeyLookup look_up() override;
  KeepOutcome keep(const Bytes& key) override;

 private:
  CredentialStore& store_;
};

}  // namespace orvessa
