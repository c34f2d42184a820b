#pragma once
// This installation's note that its encryption key is kept in the store: a small file holding no
// secret, in the user's state folder ($XDG_STATE_HOME, else ~/.local/state) under a folder named
// for the application identifier, outside any synced folder. While it is there, a store that no
// program answers for is one that is not running yet (or has crashed), never the absence of any
// store: a key made then would be lost at the next start and would open nothing elsewhere.
#include <filesystem>
#include <optional>
#include <string_view>

#include "backend/key_keeper.h"
#include "core/result.h"

namespace orvessa {

// The marker's path for `application_identifier`, from the environment; none when neither
// XDG_STATE_HOME (an absolute path) nor HOME is set.
std::optional<std::filesystem::path> kept_key_marker_path(std::string_view application_identifier);

// A keeper over `store` that writes the marker before the store keeps a key (and takes it away
// again when the store refuses that key), writes it when the store is found keeping one, and
// answers not_running in place of no_store while the marker is there.
class MarkedKeyKeeper final : public KeyKeeper {
 public:
  // The store must outlive the keeper.
  MarkedKeyKeeper(KeyKeeper& store, std::optional<std::filesystem::path> marker)
      : store_(store), marker_(std::move(marker)) {}

  KeptKeyLookup look_up() override;
  // Where the marker cannot be written the store is not asked, and the answer is unnoted.
  KeepOutcome keep(const Bytes& key) override;

 private:
  bool marked() const;
  Status mark() const;

  KeyKeeper& store_;
  std::optional<std::filesystem::path> marker_;
};

}  // namespace orvessa
