/*
 * Serves the embedded page by hashing a request path to a slot, checking that slot's entry, and
 * decompressing the stored stream again on each request.
 */
#include "context/asset_table.h"

#include "context/asset_key_hash.h"
#include "context/brotli_decompress.h"

namespace orvessa {

std::optional<std::size_t> AssetTable::find(std::string_view key) const {
  if (data_->slots.empty()) return std::nullopt;
  const std::uint8_t slot = data_->slots[asset_key_hash(key, data_->seed) % data_->slots.size()];
  // A path that is not in the table can still hash to a used slot, so the stored key must match
  // exactly.
  if (slot == kEmptyAssetSlot || slot >= data_->entries.size()) return std::nullopt;
  if (data_->entries[slot].key != key) return std::nullopt;
  return slot;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
  const auto index = find(key);
  if (!index) return std::nullopt;
  return brotli_decompress(data_->entries[*index].compressed);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> AssetTable::entries() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list;
  list.reserve(data_->entries.size());
  for (const auto& entry : data_->entries) list.emplace_back(entry.key, entry.compressed);
  return list;
}

// Every path gets the same script digests, because the path is not consulted.
std::vector<std::string> AssetTable::csp_hashes(std::string_view /*path*/) const {
  return {data_->script_digests.begin(), data_->script_digests.end()};
}

}  // namespace orvessa
