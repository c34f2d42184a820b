#pragma once
// The hash that places an asset key in the embedded table's slots. The build-time generator and
// the lookup share it, so the slot a key is stored in is the slot its lookup probes.
#include <cstdint>
#include <string_view>

namespace orvessa {

// 64-bit FNV-1a over the key's bytes, started from a seed that the generator picks so that every
// key of the table lands in a slot of its own. The final mix spreads every byte into the low
// bits, which pick the slot (FNV's own low bits depend only on the bytes' low bits).
constexpr std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) {
  std::uint64_t hash = 14695981039346656037ULL ^ (seed * 0x9E3779B97F4A7C15ULL);
  for (const char c : key) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDULL;
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ULL;
  hash ^= hash >> 33;
  return hash;
}

}  // namespace orvessa
