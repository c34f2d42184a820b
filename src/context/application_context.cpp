/*
 * Assembles every part of the context that needs no embedded page; build_application_context adds
 * the asset table and window icon on top.
 */
#include "context/application_context.h"

#include "context/access_control.h"
#include "context/product_info.h"

namespace orvessa {

ApplicationContext build_context_without_page(const BuiltInTexts& texts) {
  ApplicationContext context;
  context.configuration = make_app_configuration(texts);
  context.product = make_product_info(texts);
  context.resolver = build_access_resolver();
  return context;
}

}  // namespace orvessa
