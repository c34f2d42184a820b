#pragma once
// What the product calls itself: shown in the window shell's default menu and About item.
#include <string>

#include "window_shell/semantic_version.h"

namespace orvessa {

struct ProductInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;

  bool operator==(const ProductInfo&) const = default;
};

}  // namespace orvessa
