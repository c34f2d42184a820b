#pragma once
// The one record the window shell needs before it starts, built once at start-up from constants.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "context/configuration.h"
#include "context/product_info.h"
#include "window_shell/access_resolver.h"
#include "window_shell/asset_provider.h"

namespace orvessa {

struct ApplicationContext {
  AppConfiguration configuration;
  std::unique_ptr<AssetProvider> assets;                       // the embedded page's asset table
  std::span<const std::uint8_t> default_window_icon;           // 32 x 32 RGBA, referenced in place
  std::optional<std::span<const std::uint8_t>> application_icon;  // absent
  ProductInfo product;
  PagePattern pattern = PagePattern::plain;
  AccessResolver resolver;
  std::optional<std::string> page_global_scripts;              // absent
};

inline constexpr int default_window_icon_size = 32;  // pixels on each side

// Builds the record from the built-in texts. Throws RequiredParseError when a built-in text fails
// to parse; nothing is decompressed or read from disk.
ApplicationContext build_application_context(const BuiltInTexts& texts = {});

}  // namespace orvessa
