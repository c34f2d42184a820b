#pragma once
// What the shell serves the page from: assets looked up by request path ("/index.html").
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvessa {

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void release() {}
  virtual void set_up() {}
  // The plain (decompressed) bytes of the asset, or nothing for a key with no entry.
  virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
  // Each key with its stored (compressed) bytes, in table order.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> entries() const = 0;
  // Content-security-policy hash sources for a page: the script digests, then the page's own.
  virtual std::vector<std::string> csp_hashes(std::string_view path) const = 0;
};

}  // namespace orvessa
