#pragma once
// The product information built into the program, in the shell's record.
#include "context/configuration.h"
#include "window_shell/product_info.h"

namespace orvessa {

// Throws RequiredParseError when the version text does not parse as a semantic version.
ProductInfo make_product_info(const BuiltInTexts& texts = {});

}  // namespace orvessa
