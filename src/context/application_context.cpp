#include "context/application_context.h"

#include "context/access_control.h"
#include "context/asset_table.h"
#include "context/window_icon.h"

namespace orvessa {

ApplicationContext build_application_context(const BuiltInTexts& texts) {
  ApplicationContext context;
  context.configuration = make_app_configuration(texts);
  context.assets = std::make_unique<AssetTable>(embedded_asset_table());
  context.product = make_product_info(texts);
  context.resolver = build_access_resolver();
  context.default_window_icon = default_window_icon_rgba();
  return context;
}

}  // namespace orvessa
