/*
 * Answers the page's "credentials" messages with get and set against the credential store, under
 * the page owner. on_credentials reads the message through read_app_page_message, then requires a
 * text op and a non-empty text key. It starts the asynchronous look-up or write with a HeldReply
 * captured in the callback. HeldReply keeps the reply and the script context alive until the store
 * answers. Each copy takes its own references, so the captured copy stays valid after the handler
 * returns.
 */
#include "window_shell/gtk/credentials_bridge.h"

#include <string>

#include <jsc/jsc.h>
#include <nlohmann/json.hpp>

#include "window_shell/gtk/credential_store.h"

namespace orvessa {
namespace {

// Keeps the reply and its script context alive until the store answers.
struct HeldReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  HeldReply(WebKitScriptMessageReply* held_reply, JSCContext* held_context)
      : reply(webkit_script_message_reply_ref(held_reply)), context(JSC_CONTEXT(g_object_ref(held_context))) {}
  // Copying runs through the main constructor, so each copy adds its own references and its
  // destructor drops exactly those.
  HeldReply(const HeldReply& other) : HeldReply(other.reply, other.context) {}
  HeldReply& operator=(const HeldReply&) = delete;
  ~HeldReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }

  void answer_null() const {
    JSCValue* value = jsc_value_new_null(context);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
  void answer_text(const std::string& text) const {
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
  void answer_error(const std::string& text) const {
    webkit_script_message_reply_return_error_message(reply, text.c_str());
  }
};

bool is_text(const nlohmann::json& message, const char* field) {
  const auto found = message.find(field);
  return found != message.end() && found->is_string();
}

gboolean on_credentials(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data) {
  auto* endpoint = static_cast<BridgeEndpoint*>(data);
  const auto message_json = read_app_page_message(*endpoint, message, reply);
  if (!message_json) return TRUE;
  const auto& parsed = *message_json;
  // For example, {op: "get", key: ""} or a numeric key is refused before the store is touched.
  if (parsed.is_discarded() || !parsed.is_object() || !is_text(parsed, "op") || !is_text(parsed, "key") ||
      parsed["key"].get_ref<const std::string&>().empty()) {
    webkit_script_message_reply_return_error_message(reply, "invalid credentials call: expected {op, key[, value]}");
    return TRUE;
  }
  const auto& op = parsed["op"].get_ref<const std::string&>();
  const auto& key = parsed["key"].get_ref<const std::string&>();
  HeldReply held(reply, jsc_value_get_context(message));

  if (op == "get") {
    // held is copied into the lambda, which keeps the reply answerable after this handler has
    // returned.
    lookup_credential_async(CredentialOwner::page, key, [held](CredentialLookup found) {
      // A store that is locked, absent or unreachable reads as nothing remembered.
      if (found && found.value()) {
        held.answer_text(*found.value());
      } else {
        held.answer_null();
      }
    });
  } else if (op == "set" && is_text(parsed, "value")) {
    // The value is copied out with get, since parsed belongs to this handler and will be gone when
    // the store answers.
    store_credential_async(CredentialOwner::page, key, parsed["value"].get<std::string>(), [held](Status stored) {
      if (stored) {
        held.answer_null();
      } else {
        // Unlike get, a failed write rejects the promise with the store's error text.
        held.answer_error(stored.error());
      }
    });
  } else {
    held.answer_error("invalid credentials call: op must be \"get\" or \"set\" with a text value");
  }
  return TRUE;
}

}  // namespace

void attach_credentials_bridge(WebKitUserContentManager* manager, BridgeEndpoint* endpoint) {
  // Shares the endpoint with the invoke handler, so both check the page shown by the same view.
  g_signal_connect(manager, "script-message-with-reply-received::credentials", G_CALLBACK(on_credentials), endpoint);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, "credentials", nullptr);
}

}  // namespace orvessa
