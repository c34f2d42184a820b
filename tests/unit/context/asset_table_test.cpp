// The asset table over data made here: lookup through the shared key hash, and streams that fail
// to decompress.
#include "context/asset_table.h"

#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "context/asset_key_hash.h"

namespace orvessa {
namespace {

// A table over data made here: streams that fail to decompress answer nothing, never part.
TEST(AssetTable, AStreamThatFailsAnswersNothing) {
  std::string plain(200000, '\0');
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<char>("abcdefgh"[(i * 7 + i / 13) % 8]);
  std::vector<std::uint8_t> good(BrotliEncoderMaxCompressedSize(plain.size()));
  std::size_t size = good.size();
  ASSERT_EQ(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, plain.size(),
                                  reinterpret_cast<const std::uint8_t*>(plain.data()), &size, good.data()),
            BROTLI_TRUE);
  good.resize(size);
  const std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
  std::vector<std::uint8_t> trailing = good;
  trailing.push_back(0x00);
  std::vector<std::uint8_t> flipped = good;
  flipped[flipped.size() / 2] ^= 0xFF;
  const std::vector<std::uint8_t> empty_stream = {0x06};  // Brotli's encoding of no bytes

  const EmbeddedAsset assets[] = {
      {"/cut", cut}, {"/empty", empty_stream}, {"/flipped", flipped}, {"/good", good}, {"/trailing", trailing},
  };
  // A seed under which the five keys get slots of their own, found the way the generator does.
  std::vector<std::uint8_t> slots;
  std::uint64_t seed = 0;
  for (;; ++seed) {
    ASSERT_LT(seed, 100000u) << "no seed separates five keys in eight slots";
    slots.assign(8, kEmptyAssetSlot);
    bool distinct = true;
    for (std::size_t i = 0; i < std::size(assets) && distinct; ++i) {
      auto& slot = slots[asset_key_hash(assets[i].key, seed) % slots.size()];
      distinct = slot == kEmptyAssetSlot;
      slot = static_cast<std::uint8_t>(i);
    }
    if (distinct) break;
  }
  const EmbeddedAssetData data{assets, slots, seed, {}};
  const AssetTable table(data);

  const auto served = table.get("/good");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(std::string(served->begin(), served->end()), plain)
      << "output larger than the stored stream grows its buffer";
  EXPECT_EQ(table.get("/empty"), std::vector<std::uint8_t>{});
  for (const char* key : {"/cut", "/flipped", "/trailing"}) {
    EXPECT_FALSE(table.get(key).has_value()) << key;
  }
  EXPECT_TRUE(table.csp_hashes("/good").empty());
}

}  // namespace
}  // namespace orvessa
