#pragma once
// Serves the page from the asset provider over the "app" scheme (app://localhost/...).
#include <webkit2/webkit2.h>

#include "window_shell/asset_provider.h"

namespace orvessa {

// The provider must outlive the web context.
void register_asset_scheme(WebKitWebContext* context, const AssetProvider& provider);

}  // namespace orvessa
