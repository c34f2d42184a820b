#pragma once
// The system's protected credential storage on Linux: the Secret Service, through libsecret, under
// the application identifier "com.kelvarn.app". Each item is named by its owner and a key. The
// shell's CredentialStore (make_credential_store, platform.h) is the careful blocking form that
// tells a locked or absent store apart; the page's values use the non-blocking forms here, for
// which a locked or absent item reads as nothing and only a store that cannot be reached at all
// is an error. Values never leave the store in the clear.
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "window_shell/credential_store.h"

namespace orvessa {

using CredentialLookup = Result<std::optional<std::string>>;

// Non-blocking forms, for the main thread: the callback runs on the calling thread's main
// context once the store has answered.
void lookup_credential_async(CredentialOwner owner, const std::string& key, std::function<void(CredentialLookup)> done);
void store_credential_async(CredentialOwner owner, const std::string& key, const std::string& value,
                            std::function<void(Status)> done);

}  // namespace orvessa
