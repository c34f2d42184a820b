// The built-in configuration and product information, and the two parses they require.
#include "context/configuration.h"

#include <gtest/gtest.h>

#include "context/product_info.h"
#include "window_shell/semantic_version.h"
#include "window_shell/web_address.h"

namespace orvessa {
namespace {

TEST(Configuration, HoldsExactlyTheOneMainWindow) {
  const auto config = make_app_configuration();
  ASSERT_EQ(config.app.windows.size(), 1u);
  const WindowConfig& window = config.app.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_TRUE(window.create);
  // The window opens the app page "index.html", not an external address.
  EXPECT_EQ(window.url, (WindowUrl{WindowUrlKind::app_page, "index.html"}));
  EXPECT_EQ(window.width, 800.0);
  EXPECT_EQ(window.height, 600.0);
  EXPECT_EQ(window.title, "Orvessa");
  EXPECT_FALSE(window.center);
  EXPECT_TRUE(window.resizable);
  EXPECT_TRUE(window.maximizable && window.minimizable && window.closable);
  EXPECT_FALSE(window.fullscreen || window.maximized || window.transparent);
  EXPECT_TRUE(window.focus && window.visible && window.decorations && window.shadow && window.dragDropEnabled);
  EXPECT_FALSE(window.alwaysOnTop || window.alwaysOnBottom || window.skipTaskbar || window.visibleOnAllWorkspaces);
  // Position and size limits are unset optionals, so any value here would fail the test.
  EXPECT_FALSE(window.x || window.y || window.minWidth || window.minHeight || window.maxWidth || window.maxHeight);
  EXPECT_FALSE(window.userAgent || window.theme || window.parent || window.proxyUrl);
  EXPECT_EQ(window.titleBarStyle, TitleBarStyle::visible);
  EXPECT_FALSE(window.incognito || window.zoomHotkeysEnabled || window.browserExtensionsEnabled);
}

TEST(Configuration, CarriesTheProductTextsAndNoContentSecurityPolicy) {
  const auto config = make_app_configuration();
  EXPECT_EQ(config.product_name, "Orvessa");
  EXPECT_EQ(config.version, "0.1.0");
  EXPECT_EQ(config.identifier, "com.kelvarn.app");
  // No schema and no main binary name are set, and every security policy is absent.
  EXPECT_FALSE(config.schema || config.main_binary_name);
  EXPECT_FALSE(config.app.security.content_security_policy);
  EXPECT_FALSE(config.app.security.dev_content_security_policy);
  EXPECT_FALSE(config.app.security.asset_protocol.enabled);
  EXPECT_TRUE(config.app.security.asset_protocol.allowed_paths.empty());
  EXPECT_FALSE(config.app.with_global_shell_api);
  EXPECT_FALSE(config.app.tray_icon);
  EXPECT_TRUE(config.plugins.empty());
}

TEST(Configuration, ParsesTheDevelopmentServerAddressAndListsTheFiveIcons) {
  const auto config = make_app_configuration();
  // The address must split into scheme, host, port 1420 and path "/", and print back as the same
  // text.
  EXPECT_EQ(config.build.dev_url, (WebAddress{"http", "localhost", 1420, "/", "", ""}));
  EXPECT_EQ(to_string(config.build.dev_url), "http://localhost:1420/");
  EXPECT_EQ(config.build.frontend_dist, "../dist");
  EXPECT_FALSE(config.build.before_build_command || config.build.before_dev_command);
  EXPECT_EQ(config.bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                      "icons/icon.ico"}));
  EXPECT_TRUE(config.bundle.active);
  EXPECT_FALSE(config.bundle.create_updater_artifacts);
}

TEST(Configuration, AFailingAddressParseThrows) {
  // Each text lacks or misplaces a required part, or in the case of 99999 gives a port above
  // 65535, so every one must make the configuration build throw.
  for (const char* address :
       {"localhost:1420/", "http//localhost", "http://:1420/", "http://local host/", "http://localhost:99999/", ""}) {
    BuiltInTexts texts;
    texts.dev_server_address = address;
    EXPECT_THROW((void)make_app_configuration(texts), RequiredParseError) << address;
  }
}

TEST(ProductInfo, ParsesTheVersionAsZeroOneZero) {
  const auto info = make_product_info();
  EXPECT_EQ(info.name, "Orvessa");
  EXPECT_EQ(info.version, (SemanticVersion{0, 1, 0, "", ""}));
  // The version must print back as the configuration's version text, "0.1.0".
  EXPECT_EQ(to_string(info.version), make_app_configuration().version);
  EXPECT_EQ(info.authors, "you");
  EXPECT_EQ(info.package_name, "kelvarn");
  EXPECT_FALSE(info.description.empty());
}

TEST(ProductInfo, AFailingVersionParseThrowsWithTheParserError) {
  BuiltInTexts texts;
  texts.version = "0.1";
  // Reaching the line after the call means nothing was thrown, which fails the test. The caught
  // error's message must name the text and the parser's reason.
  try {
    (void)make_product_info(texts);
    FAIL() << "no exception";
  } catch (const RequiredParseError& error) {
    EXPECT_STREQ(error.what(),
                 "required parse of the version \"0.1\" failed: unexpected end of input while "
                 "parsing patch version number");
  }
}

}  // namespace
}  // namespace orvessa
