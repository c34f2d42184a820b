#pragma once
// The one record the window shell needs before it starts; the application builds it once at
// start-up (context/application_context.h).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "window_shell/access_resolver.h"
#include "window_shell/asset_provider.h"
#include "window_shell/configuration.h"
#include "window_shell/product_info.h"

namespace orvessa {

inline constexpr int kDefaultWindowIconSide = 32;  // pixels on each side

struct ApplicationContext {
  AppConfiguration configuration;
  std::unique_ptr<AssetProvider> assets;                          // the page's assets
  std::span<const std::uint8_t> default_window_icon;              // side x side RGBA, referenced in place
  std::optional<std::span<const std::uint8_t>> application_icon;  // absent
  ProductInfo product;
  PagePattern pattern = PagePattern::plain;
  AccessResolver resolver;
  std::optional<std::string> page_global_scripts;  // absent
};

}  // namespace orvessa
