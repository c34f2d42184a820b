/*
 * Answers requests on the application's URI scheme from an AssetProvider. register_asset_scheme
 * installs serve_asset as the scheme handler, with the provider as its user data, and marks the
 * scheme secure. Each request is checked against the app origin, and its path is turned into an
 * asset key. The provider's bytes then go out through respond, with a content type taken from the
 * key. A request off the origin, or for a key with no asset, gets a plain-text 404 instead.
 */
#include "window_shell/gtk/asset_scheme.h"

#include <string>
#include <vector>

#include <libsoup/soup.h>

#include "window_shell/app_origin.h"
#include "window_shell/asset_serving.h"

namespace orvessa {
namespace {

// Destroy function for the GBytes: it frees the vector that owns the bytes once the last reference
// to the GBytes is gone.
void free_buffer(gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }

void respond(WebKitURISchemeRequest* request, guint status, const char* reason, std::string_view content_type,
             std::vector<std::uint8_t> body) {
  // The body moves into a heap vector so its storage outlives this call; the GBytes borrows the
  // vector's data and hands the vector to free_buffer, so the body is not copied again.
  auto* buffer = new std::vector<std::uint8_t>(std::move(body));
  // Taken before the vector is handed off; the same value sizes the stream and fills the
  // Content-Length header.
  const auto length = static_cast<gint64>(buffer->size());
  GBytes* bytes = g_bytes_new_with_free_func(buffer->data(), buffer->size(), free_buffer, buffer);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The memory stream keeps its own reference to the bytes, so this one can go.
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  // A std::string supplies the NUL-terminated text the C calls need; a string_view need not end in
  // one.
  const std::string type(content_type);
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // WebKit takes the type from the header map once headers are set, so it goes there too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // For the not-found body this header reads 9.
  soup_message_headers_append(headers, "Content-Length", std::to_string(length).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void respond_not_found(WebKitURISchemeRequest* request) {
  constexpr std::string_view text = "not found";
  respond(request, 404, "Not Found", "text/plain", std::vector<std::uint8_t>(text.begin(), text.end()));
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
  const auto* provider = static_cast<const AssetProvider*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // A URI outside the application's origin gets the same 404 as a missing asset.
  if (uri == nullptr || !is_app_origin_uri(uri)) {
    respond_not_found(request);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A missing path is mapped as the empty path; asset_key_for_path decides what key that gives.
  const std::string key = asset_key_for_path(path != nullptr ? path : "");
  auto bytes = provider->get(key);
  if (!bytes) {
    respond_not_found(request);
    return;
  }
  // The content type comes from the key, not from the bytes returned.
  respond(request, 200, "OK", content_type_for_key(key), std::move(*bytes));
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const AssetProvider& provider) {
  const std::string scheme(kAppScheme);
  // The provider goes in as user data with no destroy notify; serve_asset only reads it, but the
  // slot is a plain gpointer, so const is cast off.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve_asset, const_cast<AssetProvider*>(&provider),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
}

}  // namespace orvessa
