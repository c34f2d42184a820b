#pragma once
// One shell window: a GtkWindow configured from its WindowConfig, the default menu bar, and a web
// view that shows the application's page with the command bridge attached.
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "window_shell/configuration.h"
#include "window_shell/gtk/bridge.h"
#include "window_shell/shell_app.h"

namespace orvessa {

struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  WindowConfig config;
  BridgeEndpoint bridge;
  bool fullscreen = false;
};

struct WindowOptions {
  bool controlled_by_automation = false;  // test build under WebKitWebDriver
};

// Creates the window and starts loading its page. Closing the window destroys it; `on_destroyed`
// runs then (the run loop quits when the last window is gone).
std::unique_ptr<ShellWindow> create_shell_window(ShellApp& app, WebKitWebContext* context, const WindowConfig& config,
                                                 const WindowOptions& options);

// Shows the window as its configuration asks (visible, focus, maximized, fullscreen, ...).
void present_shell_window(ShellWindow& window);

}  // namespace orvessa
