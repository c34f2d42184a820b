/*
 * Launches the default handler for a URI and turns a GLib failure into a Status whose text names
 * the address and the error.
 */
#include "window_shell/gtk/link_opener.h"

#include <gio/gio.h>

namespace orvessa {

Status GtkLinkOpener::open(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error) == FALSE) {
    std::string text = "cannot open " + uri + ": " + (error != nullptr ? error->message : "no handler");
    g_clear_error(&error);
    return fail(std::move(text));
  }
  return Done{};
}

}  // namespace orvessa
