/*
 * Fills the shell's configuration from the built-in texts, with one main window and fixed build
 * and bundle settings; the dev server address must parse or building throws.
 */
#include "context/configuration.h"

namespace orvessa {

RequiredParseError::RequiredParseError(std::string_view what, std::string_view text, const std::string& why)
    : std::runtime_error("required parse of the " + std::string(what) + " \"" + std::string(text) +
                         "\" failed: " + why) {}

namespace {

// The single window, labelled "main", opens the app page index.html and takes the product name as
// its title.
WindowConfig main_window(std::string_view title) {
  WindowConfig window;
  window.label = "main";
  window.url = WindowUrl{WindowUrlKind::app_page, "index.html"};
  window.title = std::string(title);
  return window;  // every other property keeps its declared default
}

WebAddress required_address(std::string_view text) {
  auto parsed = parse_web_address(text);
  if (!parsed) throw RequiredParseError("development server address", text, parsed.error());
  return std::move(parsed).value();
}

}  // namespace

AppConfiguration make_app_configuration(const BuiltInTexts& texts) {
  AppConfiguration config;
  config.product_name = std::string(texts.product_name);
  config.version = std::string(texts.version);
  config.identifier = std::string(texts.identifier);

  config.app.windows.push_back(main_window(texts.product_name));

  // Throws RequiredParseError with a message such as "required parse of the development server
  // address "TEXT" failed: WHY", so no half-filled configuration is returned.
  config.build.dev_url = required_address(texts.dev_server_address);
  config.build.frontend_dist = "../dist";

  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  return config;
}

}  // namespace orvessa
