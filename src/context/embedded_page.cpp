// The context with the built page: joins orvessa_embedded_page with the sources generated from
// dist/ and the icon, so the rest of the context builds and is tested without the page.
#include "context/application_context.h"
#include "context/asset_table.h"
#include "context/window_icon.h"

namespace orvessa {

AssetTable embedded_asset_table() { return AssetTable(embedded_asset_data()); }

ApplicationContext build_application_context(const BuiltInTexts& texts) {
  ApplicationContext context = build_context_without_page(texts);
  context.assets = std::make_unique<AssetTable>(embedded_asset_table());
  context.default_window_icon = default_window_icon_rgba();
  return context;
}

}  // namespace orvessa
