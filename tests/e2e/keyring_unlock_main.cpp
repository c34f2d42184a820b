// Unlocks a collection of the session's gnome-keyring with its password, as logging in again
// would, without a prompt: gnome-keyring's own UnlockWithMasterPassword over a plain session.
// Usage: orvessa_keyring_unlock [collection path] < password; the password is standard input as
// it is, as gnome-keyring-daemon --unlock reads it (the test keyrings' is one line break). The
// collection defaults to the login collection.
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include <gio/gio.h>

namespace {

constexpr char kService[] = "org.freedesktop.secrets";
constexpr char kPath[] = "/org/freedesktop/secrets";

int failed(const char* step, GError* error) {
  std::fprintf(stderr, "%s: %s\n", step, error != nullptr ? error->message : "no answer");
  if (error != nullptr) g_error_free(error);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string collection = argc > 1 ? argv[1] : "/org/freedesktop/secrets/collection/login";
  const std::string password{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) return failed("session bus", error);

  // The session belongs to this connection, so both calls go over it.
  GVariant* opened = g_dbus_connection_call_sync(bus, kService, kPath, "org.freedesktop.Secret.Service", "OpenSession",
                                                 g_variant_new("(sv)", "plain", g_variant_new_string("")),
                                                 G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (opened == nullptr) return failed("OpenSession", error);
  const gchar* session = nullptr;
  GVariant* output = nullptr;
  g_variant_get(opened, "(v&o)", &output, &session);

  GVariant* secret =
      g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                    g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1), "text/plain");
  GVariant* unlocked = g_dbus_connection_call_sync(
      bus, kService, kPath, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
      g_variant_new("(o@(oayays))", collection.c_str(), secret), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  g_variant_unref(output);
  g_variant_unref(opened);
  if (unlocked == nullptr) return failed("UnlockWithMasterPassword", error);
  g_variant_unref(unlocked);
  g_object_unref(bus);
  return 0;
}
