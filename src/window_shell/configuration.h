#pragma once
// The configuration the window shell starts from: the product's texts, the windows, the page's
// security settings, and the build and packaging settings. Plain data that the shell reads; the
// application fills it (context/configuration.h).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "window_shell/web_address.h"

namespace orvessa {

enum class WindowUrlKind { app_page, external };
struct WindowUrl {
  WindowUrlKind kind = WindowUrlKind::app_page;
  std::string value;  // app_page: path served from the embedded assets, e.g. "index.html"
  bool operator==(const WindowUrl&) const = default;
};

enum class WindowTheme { light, dark };
enum class TitleBarStyle { visible, transparent, overlay };

// One window description; member names follow the shell's window property names.
struct WindowConfig {
  std::string label;
  bool create = true;
  WindowUrl url;
  std::optional<std::string> userAgent;
  bool dragDropEnabled = true;
  bool center = false;
  std::optional<double> x;
  std::optional<double> y;
  double width = 800.0;
  double height = 600.0;
  std::optional<double> minWidth;
  std::optional<double> minHeight;
  std::optional<double> maxWidth;
  std::optional<double> maxHeight;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool alwaysOnBottom = false;
  bool alwaysOnTop = false;
  bool visibleOnAllWorkspaces = false;
  bool contentProtected = false;
  bool skipTaskbar = false;
  std::optional<WindowTheme> theme;
  TitleBarStyle titleBarStyle = TitleBarStyle::visible;
  bool hiddenTitle = false;
  bool acceptFirstMouse = false;
  std::optional<std::string> tabbingIdentifier;
  std::optional<std::string> additionalBrowserArgs;
  bool shadow = true;
  std::optional<std::vector<std::string>> windowEffects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<WebAddress> proxyUrl;
  bool zoomHotkeysEnabled = false;
  bool browserExtensionsEnabled = false;

  bool operator==(const WindowConfig&) const = default;
};

// Plain: the page runs directly in the web view, with no isolating frame.
enum class PagePattern { plain };

struct AssetProtocolConfig {
  bool enabled = false;
  std::vector<std::string> allowed_paths;
  bool operator==(const AssetProtocolConfig&) const = default;
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;      // none
  std::optional<std::string> dev_content_security_policy;  // none
  bool freeze_prototype = false;
  bool withdraw_csp_modification = false;  // the shell keeps its right to add hashes and nonces
  AssetProtocolConfig asset_protocol;
  PagePattern pattern = PagePattern::plain;
  std::vector<std::string> inline_capabilities;  // none: the grants come resolved
  bool operator==(const SecurityConfig&) const = default;
};

struct AppSection {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::optional<std::string> tray_icon;
  bool macos_private_api = false;
  bool with_global_shell_api = false;  // the page carries its own bindings
  bool enable_gtk_app_id = false;      // Linux only
  bool operator==(const AppSection&) const = default;
};

struct BuildConfig {
  std::optional<std::string> runner;
  WebAddress dev_url;
  std::string frontend_dist;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  bool operator==(const BuildConfig&) const = default;
};

enum class BundleTargets { all };

struct BundleConfig {
  bool active = true;
  BundleTargets targets = BundleTargets::all;
  bool create_updater_artifacts = false;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::vector<std::string> icons;
  std::optional<std::vector<std::string>> resources;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> license_file;
  std::optional<std::string> category;
  std::optional<std::vector<std::string>> file_associations;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  bool use_local_tools_dir = false;
  std::optional<std::vector<std::string>> external_bin;
  bool operator==(const BundleConfig&) const = default;
};

struct AppConfiguration {
  std::optional<std::string> schema;
  std::string product_name;
  std::optional<std::string> main_binary_name;
  std::string version;
  std::string identifier;
  AppSection app;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, nlohmann::json> plugins;  // plug-in name -> settings; empty

  bool operator==(const AppConfiguration&) const = default;
};

}  // namespace orvessa
