#pragma once
// WebKitWebDriver support for the test build. WebKitWebDriver starts the program with
// "--automation" (capability "webkitgtk:browserOptions": {"binary": PATH, "args": ["--automation"]})
// and sets WEBKIT_INSPECTOR_SERVER; the driver's session then gets the main window's web view,
// which was created controlled by automation. Closing the session closes that view and ends the
// run. The product never calls this.
#include <webkit2/webkit2.h>

#include "window_shell/product_info.h"

namespace orvessa {

struct AutomationTarget {
  WebKitWebView* view = nullptr;  // the view handed to the driver's session
  ProductInfo product;            // the name and version the session reports
};

// Call before any web view of the context exists. The target must outlive the context.
void allow_automation(WebKitWebContext* context, AutomationTarget* target);

}  // namespace orvessa
