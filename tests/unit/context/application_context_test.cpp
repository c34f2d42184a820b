// The application context as start-up builds it: the parts the shell relies on.
#include "context/application_context.h"

#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

namespace orvessa {
namespace {

TEST(ApplicationContext, HoldsTheConfigurationProductAndIcon) {
  const auto context = build_application_context();
  ASSERT_EQ(context.configuration.app.windows.size(), 1u);
  const auto& window = context.configuration.app.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, context.product.name);
  EXPECT_EQ(to_string(context.product.version), "0.1.0");
  // 4096 bytes are 32 × 32 pixels at four bytes each, which the next line ties to the side
  // constant.
  EXPECT_EQ(context.default_window_icon.size(), 4096u);
  EXPECT_EQ(kDefaultWindowIconSide * kDefaultWindowIconSide * 4, 4096);
  EXPECT_FALSE(context.application_icon);
  EXPECT_FALSE(context.page_global_scripts);
  EXPECT_EQ(context.pattern, PagePattern::plain);
}

TEST(ApplicationContext, TheIconIsAPictureNotAnEmptySquare) {
  const auto icon = build_application_context().default_window_icon;
  ASSERT_EQ(icon.size(), 4096u);
  // Rounded corners: the corner pixel is transparent, the centre opaque; more than two colours.
  EXPECT_EQ(icon[3], 0u);
  // Pixel (16,16) in rows of 32 starts at byte (16 × 32 + 16) × 4 = 2112; its alpha is at 2115.
  const std::size_t centre = (16 * 32 + 16) * 4;
  EXPECT_EQ(icon[centre + 3], 255u);
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < icon.size(); i += 4)
    colours.insert(static_cast<std::uint32_t>(icon[i] << 16 | icon[i + 1] << 8 | icon[i + 2]));
  // Requires at least four distinct colours.
  EXPECT_GT(colours.size(), 3u);
}

TEST(ApplicationContext, ServesThePageDocumentAndNothingForUnknownKeys) {
  const auto context = build_application_context();
  ASSERT_TRUE(context.assets);
  const auto page = context.assets->get("/index.html");
  ASSERT_TRUE(page);
  const std::string text(page->begin(), page->end());
  // rfind from position 0 only matches at the start, so this is a prefix test.
  EXPECT_EQ(text.rfind("<!doctype html>", 0), 0u);
  EXPECT_FALSE(context.assets->get("/missing.html"));
}

TEST(ApplicationContext, TwoBuildsAreEqualAndIndependent) {
  auto first = build_application_context();
  const auto second = build_application_context();
  EXPECT_EQ(first.configuration, second.configuration);
  EXPECT_EQ(first.product, second.product);
  EXPECT_EQ(first.resolver, second.resolver);
  // The configurations and products compare equal, but each build owns its own asset table, and
  // changing one build leaves the other untouched.
  EXPECT_NE(first.assets.get(), second.assets.get());

  first.configuration.app.windows.front().title = "changed";
  first.product.name = "changed";
  EXPECT_EQ(second.configuration.app.windows.front().title, "Orvessa");
  EXPECT_EQ(second.product.name, "Orvessa");
}

TEST(ApplicationContext, MovesWholeFromTheThreadThatBuiltIt) {
  std::optional<ApplicationContext> built;
  // The context is built on another thread and moved into the optional, and must stay usable after
  // that thread ends.
  std::thread([&built] { built = build_application_context(); }).join();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->configuration, make_app_configuration());
  EXPECT_TRUE(built->assets->get("/index.html"));
}

TEST(ApplicationContext, AFailingBuiltInParseFailsTheWholeBuild) {
  BuiltInTexts bad_version;
  bad_version.version = "0.1.x";
  // A single bad built-in text, the version here or the address below, is enough to make the whole
  // build throw.
  EXPECT_THROW((void)build_application_context(bad_version), RequiredParseError);
  BuiltInTexts bad_address;
  bad_address.dev_server_address = "not an address";
  EXPECT_THROW((void)build_application_context(bad_address), RequiredParseError);
}

}  // namespace
}  // namespace orvessa
