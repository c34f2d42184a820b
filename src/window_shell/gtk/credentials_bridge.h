#pragma once
// The page's credential facility: a second script message handler with reply, "credentials",
// answered only for the application's own page.
//   {op: "get", key}        -> the remembered text, or null (none, locked or unreachable store)
//   {op: "set", key, value} -> null, or an Error with the store's text
// The page's values live in the protected store (credential_store.h) under the page's own owner.
#include <webkit2/webkit2.h>

#include "window_shell/gtk/bridge.h"

namespace orvessa {

// The endpoint must outlive the content manager's handler (the window owns both).
void attach_credentials_bridge(WebKitUserContentManager* manager, BridgeEndpoint* endpoint);

}  // namespace orvessa
