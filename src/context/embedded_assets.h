#pragma once
// The built page as constants of the program: what the asset generator emits and AssetTable reads.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orvessa {

struct EmbeddedAsset {
  std::string_view key;                      // request path, beginning with "/"
  std::span<const std::uint8_t> compressed;  // one Brotli stream of the file's bytes
};

// Marks a slot of the lookup table that holds no entry.
inline constexpr std::uint8_t kEmptyAssetSlot = 0xFF;

struct EmbeddedAssetData {
  std::span<const EmbeddedAsset> entries;            // in table order (by key)
  std::span<const std::uint8_t> slots;               // hash % slots.size() -> entry index or kEmptyAssetSlot
  std::uint64_t seed = 0;                            // seed of asset_key_hash for this table
  std::span<const std::string_view> script_digests;  // "'sha256-<base64>'", one per script
};

// The page built into this program; generated from dist/ when the program is built.
const EmbeddedAssetData& embedded_asset_data();

}  // namespace orvessa
