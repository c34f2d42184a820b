#pragma once
// The command bridge: the page's window.webkit.messageHandlers.invoke.postMessage({cmd, args})
// becomes a routed call; the promise resolves with the answer's JSON value or rejects with an
// Error whose message is the error text. A task's answer is delivered on the main thread.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include "window_shell/shell_app.h"

namespace orvessa {

struct BridgeEndpoint {
  ShellApp* app = nullptr;
  WebKitWebView* view = nullptr;
  std::string window_label;
};

// The endpoint must outlive the content manager's handler (the window owns both). The page's
// credential facility (credentials_bridge.h) is attached with it.
void attach_command_bridge(WebKitUserContentManager* manager, BridgeEndpoint* endpoint);

// The JSON of a message that the application's own page posted to one of its handlers. Nothing,
// with the call already refused, when the view shows any other page; a discarded value when the
// message is not JSON.
std::optional<nlohmann::json> read_app_page_message(const BridgeEndpoint& endpoint, JSCValue* message,
                                                    WebKitScriptMessageReply* reply);

}  // namespace orvessa
