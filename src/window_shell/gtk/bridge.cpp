/*
 * Turns the page's "invoke" script messages into routed command calls and carries their answers
 * back. attach_command_bridge connects on_invoke, registers the handler and attaches the
 * credentials handler. on_invoke checks the page through read_app_page_message, validates {cmd,
 * args} and hands a CommandCall to route_call with a responder. The responder holds references to
 * the reply and the script context. When it fires, answer_on_main_thread makes deliver run on the
 * default main context, where the page's promise is resolved or rejected and those references are
 * dropped.
 */
#include "window_shell/gtk/bridge.h"

#include <jsc/jsc.h>
#include <nlohmann/json.hpp>

#include "window_shell/app_origin.h"
#include "window_shell/call_router.h"
#include "window_shell/gtk/credentials_bridge.h"

namespace orvessa {
namespace {

// One outstanding answer: the reply object and the script context to make its value in. Owned
// by whoever answers; freed on the main thread.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  CallReply answer;
};

// Runs either directly or as an idle source. It frees the PendingReply, so it runs once for each
// one; G_SOURCE_REMOVE keeps the idle source from repeating.
gboolean deliver(gpointer data) {
  auto* pending = static_cast<PendingReply*>(data);
  if (pending->answer.is_error) {
    webkit_script_message_reply_return_error_message(pending->reply, pending->answer.text.c_str());
  } else {
    // A success text is parsed as JSON in the page's own script context; text that does not parse
    // rejects the promise instead of resolving it.
    JSCValue* value = jsc_value_new_from_json(pending->context, pending->answer.text.c_str());
    if (value != nullptr) {
      webkit_script_message_reply_return_value(pending->reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(pending->reply, "the answer is not valid JSON");
    }
  }
  webkit_script_message_reply_unref(pending->reply);
  g_object_unref(pending->context);
  delete pending;
  return G_SOURCE_REMOVE;
}

void answer_on_main_thread(PendingReply* pending) {
  // A caller that already owns the default context is answered at once; any other thread queues
  // deliver there, so the reply is only touched from the main context.
  if (g_main_context_is_owner(g_main_context_default())) {
    deliver(pending);
    return;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, deliver, pending, nullptr);
}

CallResponder make_responder(WebKitScriptMessageReply* reply, JSCContext* context) {
  // These references are released in deliver, after the answer is returned.
  webkit_script_message_reply_ref(reply);
  g_object_ref(context);
  return CallResponder([reply, context](CallReply answer) {
    answer_on_main_thread(new PendingReply{reply, context, std::move(answer)});
  });
}

// True when the view's main frame shows the application's own page.
bool shows_app_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri != nullptr && is_app_origin_uri(uri);
}

gboolean on_invoke(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* endpoint = static_cast<BridgeEndpoint*>(data);
  auto message_json = read_app_page_message(*endpoint, message, reply);
  if (!message_json) return TRUE;
  auto& parsed = *message_json;
  // For example {"cmd": 5}, an array or text that did not parse is refused here, before anything
  // is routed.
  if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
    webkit_script_message_reply_return_error_message(reply, "invalid call: expected an object {cmd, args}");
    return TRUE;
  }

  CommandCall call;
  call.command = parsed["cmd"].get<std::string>();
  const auto args = parsed.find("args");
  // Missing or null args become an empty object; any other args value is moved out of the parsed
  // message unchanged.
  call.arguments = (args == parsed.end() || args->is_null()) ? nlohmann::json::object() : std::move(*args);
  call.responder = make_responder(reply, jsc_value_get_context(message));
  // The origin is checked once, here where the message arrives (read_app_page_message).
  route_call(*endpoint->app, std::move(call), endpoint->window_label);
  // TRUE marks the message as handled here; the reply is answered now or later through the
  // responder.
  return TRUE;
}

}  // namespace

std::optional<nlohmann::json> read_app_page_message(const BridgeEndpoint& endpoint, JSCValue* message,
                                                    WebKitScriptMessageReply* reply) {
  // The check uses the view's current main-frame URI, so a message from any other page is refused
  // before its content is read.
  if (!shows_app_page(endpoint.view)) {
    webkit_script_message_reply_return_error_message(reply, "calls from outside the application's page are refused");
    return std::nullopt;
  }
  char* json_text = jsc_value_to_json(message, 0);
  // Parsing with exceptions off: null or malformed text yields a discarded value, which callers
  // test with is_discarded.
  auto parsed = nlohmann::json::parse(json_text != nullptr ? json_text : "", nullptr, false);
  g_free(json_text);
  return parsed;
}

void attach_command_bridge(WebKitUserContentManager* manager, BridgeEndpoint* endpoint) {
  // The "::invoke" detail limits this handler to messages posted to the handler named invoke.
  g_signal_connect(manager, "script-message-with-reply-received::invoke", G_CALLBACK(on_invoke), endpoint);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "invoke", nullptr);
  attach_credentials_bridge(manager, endpoint);
}

}  // namespace orvessa
