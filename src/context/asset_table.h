#pragma once
// The embedded page behind the shell's asset-provider interface: exact-match lookup by request
// path, each asset decompressed afresh on every lookup, plus the scripts' hash sources.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/embedded_assets.h"
#include "window_shell/asset_provider.h"

namespace orvessa {

class AssetTable final : public AssetProvider {
 public:
  // The table reads the data in place; the data must outlive it (the embedded data is constant).
  explicit AssetTable(const EmbeddedAssetData& data) : data_(&data) {}

  // Nothing to set up or release: the bytes are constants of the program.
  void release() override {}
  void set_up() override {}

  // Only a key equal in length and every byte to a stored key finds it.
  std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const override;
  // The script digests; no page has digests of its own.
  std::vector<std::string> csp_hashes(std::string_view path) const override;

  // Index into the entries of the key's entry, if the table holds it.
  std::optional<std::size_t> find(std::string_view key) const;

 private:
  const EmbeddedAssetData* data_;
};

// The page built into this program (orvessa_embedded_page).
AssetTable embedded_asset_table();

}  // namespace orvessa
