#pragma once
// The system's protected credential storage as the shell offers it: values named by their owner
// and a key, never written anywhere in the clear. The platform layer makes the store
// (platform.h); what the values mean is the application's business.
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvessa {

// The page's values and the program's own are kept apart, so the page can neither read nor
// replace the program's.
enum class CredentialOwner { page, program };

enum class CredentialAnswer {
  found,        // `value` holds the first kept value the caller could use
  none_kept,    // the store is open and keeps no usable value
  no_store,     // no store to ask at all (`reason` says why)
  locked,       // a store is there but locked: it may keep a value that cannot be read now
  unreachable,  // a store is there but did not answer (`reason` says how)
  unreadable,   // a matching item is listed, but its value could not be read (`reason` says why)
};

struct StoredCredential {
  CredentialAnswer answer = CredentialAnswer::none_kept;
  std::string value;
  std::string reason;
};

enum class CredentialWriteAnswer {
  stored,       // the value is kept
  refused,      // the store answered, but did not keep it (`reason` says why)
  unreachable,  // no answer within the bound (`reason` says so)
};

struct CredentialWrite {
  CredentialWriteAnswer answer = CredentialWriteAnswer::stored;
  std::string reason;
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  // What the store keeps under the owner's key, waiting a bounded time for the store. Never
  // prompts and never unlocks: a locked store answers `locked`, since a locked store's "nothing
  // found" does not mean that nothing is kept. `usable` tells a value the caller can use from a
  // damaged one; damaged values count as none.
  virtual StoredCredential look_up(CredentialOwner owner, const std::string& key,
                                   const std::function<bool(std::string_view value)>& usable) = 0;
  // Replaces the value under the owner's key, waiting for the store no longer than a look-up does.
  virtual CredentialWrite store(CredentialOwner owner, const std::string& key, const std::string& value) = 0;
};

}  // namespace orvessa
