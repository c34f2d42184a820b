#pragma once
// The default window icon: the application's picture as 32 by 32 pixels of plain RGBA.
#include <cstdint>
#include <span>

namespace orvessa {

inline constexpr int kWindowIconSide = 32;

// 4096 bytes: four a pixel (red, green, blue, alpha), rows from the top. Constant data of the
// program, generated from icons/32x32.png when it is built.
std::span<const std::uint8_t> default_window_icon_rgba();

}  // namespace orvessa
