#pragma once
// The default window icon: the application's picture as kDefaultWindowIconSide pixels square, plain
// RGBA.
#include <cstdint>
#include <span>

#include "window_shell/application_context.h"

namespace orvessa {

// 4096 bytes: four a pixel (red, green, blue, alpha), rows from the top. Constant data of the
// program, generated from icons/32x32.png when it is built.
std::span<const std::uint8_t> default_window_icon_rgba();

}  // namespace orvessa
