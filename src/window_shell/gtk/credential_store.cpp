#include "window_shell/gtk/credential_store.h"

#include <memory>
#include <utility>

#include <libsecret/secret.h>

#include "backend/key_text.h"

namespace orvessa {
namespace {

constexpr char kKeptKeyName[] = "encryption_key";

const SecretSchema* credential_schema() {
  static const SecretSchema schema = {
      .name = "com.kelvarn.app",
      .flags = SECRET_SCHEMA_NONE,
      .attributes = {{"owner", SECRET_SCHEMA_ATTRIBUTE_STRING},
                     {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      .reserved = 0,
      .reserved1 = nullptr,
      .reserved2 = nullptr,
      .reserved3 = nullptr,
      .reserved4 = nullptr,
      .reserved5 = nullptr,
      .reserved6 = nullptr,
      .reserved7 = nullptr,
  };
  return &schema;
}

const char* owner_name(CredentialOwner owner) { return owner == CredentialOwner::page ? "page" : "program"; }

std::string label_of(CredentialOwner owner, const std::string& key) {
  return std::string("Orvessa ") + (owner == CredentialOwner::page ? "page: " : "") + key;
}

// Takes the error; a missing message still gives a text.
std::string take_error_text(GError* error) {
  std::string text = (error != nullptr && error->message != nullptr) ? error->message : "unknown credential store error";
  if (error != nullptr) g_error_free(error);
  return text;
}

CredentialLookup lookup_result(gchar* secret, GError* error) {
  if (error != nullptr) return fail(take_error_text(error));
  if (secret == nullptr) return std::optional<std::string>{};
  std::optional<std::string> value(secret);
  secret_password_free(secret);
  return value;
}

Status store_result(gboolean stored, GError* error) {
  if (stored == FALSE || error != nullptr) return fail(take_error_text(error));
  return Done{};
}

void on_lookup_done(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void(CredentialLookup)>> done(static_cast<std::function<void(CredentialLookup)>*>(data));
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_finish(result, &error);
  (*done)(lookup_result(secret, error));
}

void on_store_done(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void(Status)>> done(static_cast<std::function<void(Status)>*>(data));
  GError* error = nullptr;
  const gboolean stored = secret_password_store_finish(result, &error);
  (*done)(store_result(stored, error));
}

}  // namespace

CredentialLookup lookup_credential(CredentialOwner owner, const std::string& key) {
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "owner", owner_name(owner),
                                              "key", key.c_str(), nullptr);
  return lookup_result(secret, error);
}

Status store_credential(CredentialOwner owner, const std::string& key, const std::string& value) {
  GError* error = nullptr;
  const gboolean stored =
      secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label_of(owner, key).c_str(),
                                 value.c_str(), nullptr, &error, "owner", owner_name(owner), "key", key.c_str(), nullptr);
  return store_result(stored, error);
}

void lookup_credential_async(CredentialOwner owner, const std::string& key,
                             std::function<void(CredentialLookup)> done) {
  auto* callback = new std::function<void(CredentialLookup)>(std::move(done));
  secret_password_lookup(credential_schema(), nullptr, on_lookup_done, callback, "owner", owner_name(owner), "key",
                         key.c_str(), nullptr);
}

void store_credential_async(CredentialOwner owner, const std::string& key, const std::string& value,
                            std::function<void(Status)> done) {
  auto* callback = new std::function<void(Status)>(std::move(done));
  secret_password_store(credential_schema(), SECRET_COLLECTION_DEFAULT, label_of(owner, key).c_str(), value.c_str(),
                        nullptr, on_store_done, callback, "owner", owner_name(owner), "key", key.c_str(), nullptr);
}

Result<std::optional<Bytes>> SecretKeyKeeper::load() {
  auto text = lookup_credential(CredentialOwner::program, kKeptKeyName);
  if (!text) return text.failure();
  if (!text.value()) return std::optional<Bytes>{};
  auto key = decode_key_text(*text.value());
  // A damaged item is as good as none: the next key that is made or imported replaces it.
  if (!key || key.value().empty()) return std::optional<Bytes>{};
  return std::optional<Bytes>(std::move(key).value());
}

Status SecretKeyKeeper::keep(const Bytes& key) {
  return store_credential(CredentialOwner::program, kKeptKeyName, encode_key_text(key));
}

}  // namespace orvessa
