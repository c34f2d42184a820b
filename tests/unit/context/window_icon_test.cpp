// The default window icon: the application's picture as 32 by 32 plain RGBA pixels.
#include "context/window_icon.h"

#include <cstddef>

#include <gtest/gtest.h>

namespace orvessa {
namespace {

struct Pixel {
  std::uint8_t r, g, b, a;
};

Pixel pixel_at(std::span<const std::uint8_t> rgba, std::size_t x, std::size_t y) {
  const std::size_t at = (y * static_cast<std::size_t>(kDefaultWindowIconSide) + x) * 4;
  return {rgba[at], rgba[at + 1], rgba[at + 2], rgba[at + 3]};
}

TEST(WindowIcon, IsThirtyTwoSquarePixelsOfPlainRgba) {
  const auto rgba = default_window_icon_rgba();
  ASSERT_EQ(rgba.size(), 4096u);
  EXPECT_EQ(rgba.data(), default_window_icon_rgba().data()) << "constant data, referenced in place";
}

// Rows from the top, red first: the rounded square leaves the corners clear, the slate ground
// fills the edges' middles, and the teal cloud sits in the centre.
TEST(WindowIcon, ShowsThePictureInRowOrder) {
  const auto rgba = default_window_icon_rgba();
  for (const auto& [x, y] : {std::pair<std::size_t, std::size_t>{0, 0}, {31, 0}, {0, 31}, {31, 31}}) {
    EXPECT_EQ(pixel_at(rgba, x, y).a, 0) << x << "," << y;
  }
  const Pixel edge = pixel_at(rgba, 16, 2);
  EXPECT_EQ(edge.a, 255);
  EXPECT_LT(edge.r, 60);
  EXPECT_LT(edge.g, 60);

  const Pixel cloud = pixel_at(rgba, 12, 17);
  EXPECT_EQ(cloud.a, 255);
  EXPECT_GT(cloud.g, 140) << "teal: green and blue well above red";
  EXPECT_GT(cloud.b, 120);
  EXPECT_LT(cloud.r, 90);
}

}  // namespace
}  // namespace orvessa
