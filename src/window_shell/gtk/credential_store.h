#pragma once
// The system's protected credential storage: the Secret Service, through libsecret, under the
// application identifier "com.kelvarn.app". Each item is named by its owner (the page's values and
// the program's own are kept apart, so the page can neither read nor replace the program's) and
// a key. For the page's values a locked or absent item reads as nothing and only a store that
// cannot be reached at all is an error; the key keeper tells a locked store apart. Values never
// leave the store in the clear.
#include <functional>
#include <optional>
#include <string>

#include "backend/key_keeper.h"
#include "core/result.h"

namespace orvessa {

enum class CredentialOwner { page, program };

using CredentialLookup = Result<std::optional<std::string>>;

// Blocking forms, for start-up and the backend's task threads.
CredentialLookup lookup_credential(CredentialOwner owner, const std::string& key);
Status store_credential(CredentialOwner owner, const std::string& key, const std::string& value);

// Non-blocking forms, for the main thread: the callback runs on the calling thread's main
// context once the store has answered.
void lookup_credential_async(CredentialOwner owner, const std::string& key,
                             std::function<void(CredentialLookup)> done);
void store_credential_async(CredentialOwner owner, const std::string& key, const std::string& value,
                            std::function<void(Status)> done);

// The key keeper on this store: the key as key text under the program's own item. Looking up
// never unlocks: a locked item, or nothing found in a locked default collection, answers locked.
// No Secret Service on the session bus (or no session bus) is no store at all.
class SecretKeyKeeper final : public KeyKeeper {
 public:
  KeptKeyLookup look_up() override;
  Status keep(const Bytes& key) override;
};

}  // namespace orvessa
