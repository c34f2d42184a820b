#pragma once
// What the product calls itself: shown in the window shell's default menu and About item.
#include <string>

#include "context/configuration.h"
#include "context/semantic_version.h"

namespace orvessa {

struct ProductInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;

  bool operator==(const ProductInfo&) const = default;
};

// Throws RequiredParseError when the version text does not parse as a semantic version.
ProductInfo make_product_info(const BuiltInTexts& texts = {});

}  // namespace orvessa
