/*
 * Fills the product record from the built-in texts; the version must parse.
 */
#include "context/product_info.h"

namespace orvessa {

ProductInfo make_product_info(const BuiltInTexts& texts) {
  auto version = parse_semantic_version(texts.version);
  // A version such as "0.1" that fails to parse throws before any field is set.
  if (!version) throw RequiredParseError("version", texts.version, version.error());
  ProductInfo info;
  info.name = std::string(texts.product_name);
  info.version = std::move(version).value();
  info.authors = "you";
  info.description = "A desktop application that keeps a folder in step with a Pinata account";
  info.package_name = "kelvarn";
  return info;
}

}  // namespace orvessa
