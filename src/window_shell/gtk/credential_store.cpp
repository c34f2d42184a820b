/*
 * Talks to the Secret Service through libsecret under one schema whose items carry an owner
 * attribute and a key attribute. The blocking SecretCredentialStore runs each look-up or write
 * under a CallDeadline, whose watchdog thread cancels the calls after ten seconds. It sorts
 * failures into no store, locked, unreadable or unreachable answers. The asynchronous functions
 * hand a heap-allocated callback to libsecret; on_lookup_done or on_store_done turns the finish
 * result into a Result and frees the callback. Both paths name items through the same owner_name
 * and label_of.
 */
#include "window_shell/gtk/credential_store.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

#include <libsecret/secret.h>

#include "window_shell/platform.h"

namespace orvessa {
namespace {

// Every call shares this static schema; the entry with a null name ends the attribute list.
// Because owner is its own attribute, a page key and a program key with the same text stay
// separate items.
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

// For example, page key "token" is labelled "Orvessa page: token", and program key "token" is
// labelled "Orvessa token".
std::string label_of(CredentialOwner owner, const std::string& key) {
  return std::string("Orvessa ") + (owner == CredentialOwner::page ? "page: " : "") + key;
}

// Takes the error; a missing message still gives a text.
std::string take_error_text(GError* error) {
  std::string text =
      (error != nullptr && error->message != nullptr) ? error->message : "unknown credential store error";
  if (error != nullptr) g_error_free(error);
  return text;
}

// An error wins over any secret. A null secret with no error means nothing is kept and gives an
// empty optional rather than a failure.
CredentialLookup lookup_result(gchar* secret, GError* error) {
  if (error != nullptr) return fail(take_error_text(error));
  if (secret == nullptr) return std::optional<std::string>{};
  std::optional<std::string> value(secret);
  secret_password_free(secret);
  return value;
}

Status store_result(gboolean stored, GError* error) {
  // A FALSE result with no GError still fails, with the fallback text from take_error_text.
  if (stored == FALSE || error != nullptr) return fail(take_error_text(error));
  return Done{};
}

void on_lookup_done(GObject*, GAsyncResult* result, gpointer data) {
  // Takes back ownership of the callback that lookup_credential_async allocated, so it is freed
  // after it runs.
  std::unique_ptr<std::function<void(CredentialLookup)>> done(
      static_cast<std::function<void(CredentialLookup)>*>(data));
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

// How long a look-up or a write may wait for the store before it counts as not answering.
constexpr std::chrono::seconds kCallBound{10};

// With the ten-second bound this reads "no answer within 10 seconds".
std::string no_answer_text() { return "no answer within " + std::to_string(kCallBound.count()) + " seconds"; }

// Cancels the store calls given its cancellable once the bound has passed without them ending.
class CallDeadline {
 public:
  // The watchdog waits on ended_ for up to bound. It cancels only if done_ stays false that whole
  // time, so an ordinary destruction just wakes it.
  explicit CallDeadline(std::chrono::seconds bound)
      : cancellable_(g_cancellable_new()), watchdog_([this, bound] {
          std::unique_lock hold(lock_);
          // The predicate form copes with spurious wakeups and with done_ set before the wait
          // begins.
          if (!ended_.wait_for(hold, bound, [this] { return done_; })) g_cancellable_cancel(cancellable_);
        }) {}
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;
  // done_ is set under the lock and then notified, so the watchdog leaves at once. join comes
  // before the unref, so the cancellable outlives every use by the watchdog.
  ~CallDeadline() {
    {
      std::lock_guard hold(lock_);
      done_ = true;
    }
    ended_.notify_all();
    watchdog_.join();
    g_object_unref(cancellable_);
  }

  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex lock_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread watchdog_;  // last: starts once the members it reads exist
};

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// An error of the bus that means no Secret Service is there to ask: keys then live in memory only.
bool means_no_store(const GError* error) {
  // Only bus errors count. For example, a name with no owner or a service that could not be
  // spawned means no store, while a bus timeout stays unreachable.
  if (error->domain != G_DBUS_ERROR) return false;
  switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID: return true;
    default: return false;
  }
}

// Takes the error of a store call that did not give an answer.
StoredCredential unanswered_lookup(GError* error) {
  // Here a cancellation comes from the deadline, so it is reported as unreachable with the fixed
  // time-bound text.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return StoredCredential{CredentialAnswer::unreachable, {}, no_answer_text()};
  }
  CredentialAnswer answer = CredentialAnswer::unreachable;
  if (means_no_store(error)) answer = CredentialAnswer::no_store;
  if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) answer = CredentialAnswer::locked;
  return StoredCredential{answer, {}, take_error_text(error)};
}

// The first usable value among the listed items; else unreadable when an open item's secret could
// not be read (it may be the kept value), else locked when only locked items may hold one.
StoredCredential usable_value_of(GList* items, const std::function<bool(std::string_view)>& usable) {
  bool any_locked = false;
  bool any_unreadable = false;
  // Items are tried in list order and the first whose text passes usable wins, so an unusable
  // value does not hide a later one.
  for (GList* entry = items; entry != nullptr; entry = entry->next) {
    auto* item = static_cast<SecretItem*>(entry->data);
    if (secret_item_get_locked(item) != FALSE) {
      any_locked = true;
      continue;
    }
    SecretValue* value = secret_item_get_secret(item);
    if (value == nullptr) {
      any_unreadable = true;
      continue;
    }
    gsize length = 0;
    const gchar* text = secret_value_get(value, &length);
    // Built from the reported length, so the text is taken whole even if it has embedded NULs or
    // no terminator.
    std::string found(text, length);
    secret_value_unref(value);
    if (usable(found)) return StoredCredential{CredentialAnswer::found, std::move(found), {}};
  }
  // Unreadable wins over locked: one locked item plus one open item whose secret could not be read
  // gives unreadable.
  if (any_unreadable) {
    return StoredCredential{CredentialAnswer::unreadable, {}, "the secret of a kept item could not be read"};
  }
  if (any_locked) return StoredCredential{CredentialAnswer::locked, {}, "the item is locked"};
  // The default value is the none_kept answer that look_up tests for before it checks the
  // collection.
  return StoredCredential{};
}

class SecretCredentialStore final : public CredentialStore {
 public:
  StoredCredential look_up(CredentialOwner owner, const std::string& key,
                           const std::function<bool(std::string_view)>& usable) override;
  CredentialWrite store(CredentialOwner owner, const std::string& key, const std::string& value) override;
};

StoredCredential SecretCredentialStore::look_up(CredentialOwner owner, const std::string& key,
                                                const std::function<bool(std::string_view)>& usable) {
  // One deadline covers every store call below, so together they get ten seconds, not ten each.
  const CallDeadline deadline(kCallBound);
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, deadline.cancellable(), &error);
  // Without a session bus there is no store to ask.
  if (service == nullptr && !g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    return StoredCredential{CredentialAnswer::no_store, {}, take_error_text(error)};
  }
  if (service == nullptr) return unanswered_lookup(error);
  std::unique_ptr<SecretService, ObjectUnref> held_service(service);

  // These attributes match what store writes (owner name and key), so the search finds exactly the
  // items store keeps.
  GHashTable* attributes =
      secret_attributes_build(credential_schema(), "owner", owner_name(owner), "key", key.c_str(), nullptr);
  // Without SECRET_SEARCH_UNLOCK: locked items are listed, their secrets not loaded, nothing prompts.
  GList* items = secret_service_search_sync(
      service, credential_schema(), attributes,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), deadline.cancellable(), &error);
  g_hash_table_unref(attributes);
  if (error != nullptr) return unanswered_lookup(error);
  StoredCredential found = usable_value_of(items, usable);
  g_list_free_full(items, g_object_unref);
  if (found.answer != CredentialAnswer::none_kept) return found;

  // Nothing listed: a store that hides locked items lists nothing either, so ask whether the
  // collection a new value would go to is locked.
  SecretCollection* collection = secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.cancellable(), &error);
  if (error != nullptr) return unanswered_lookup(error);
  if (collection == nullptr) return StoredCredential{};  // no default collection yet: nothing kept
  const bool locked = secret_collection_get_locked(collection) != FALSE;
  g_object_unref(collection);
  return locked ? StoredCredential{CredentialAnswer::locked, {}, "the default collection is locked"}
                : StoredCredential{};
}

CredentialWrite SecretCredentialStore::store(CredentialOwner owner, const std::string& key, const std::string& value) {
  const CallDeadline deadline(kCallBound);
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(
      credential_schema(), SECRET_COLLECTION_DEFAULT, label_of(owner, key).c_str(), value.c_str(),
      deadline.cancellable(), &error, "owner", owner_name(owner), "key", key.c_str(), nullptr);
  // Success needs TRUE and no error. A deadline cancellation reads as unreachable; any other
  // failure reads as refused, with the store's text.
  if (stored != FALSE && error == nullptr) return CredentialWrite{};
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return CredentialWrite{CredentialWriteAnswer::unreachable, no_answer_text()};
  }
  return CredentialWrite{CredentialWriteAnswer::refused, take_error_text(error)};
}

}  // namespace

std::unique_ptr<CredentialStore> make_credential_store() { return std::make_unique<SecretCredentialStore>(); }

void lookup_credential_async(CredentialOwner owner, const std::string& key,
                             std::function<void(CredentialLookup)> done) {
  // The callback stays on the heap until on_lookup_done takes it back. No cancellable is passed,
  // so this look-up has no time bound.
  auto* callback = new std::function<void(CredentialLookup)>(std::move(done));
  secret_password_lookup(credential_schema(), nullptr, on_lookup_done, callback, "owner", owner_name(owner), "key",
                         key.c_str(), nullptr);
}

void store_credential_async(CredentialOwner owner, const std::string& key, const std::string& value,
                            std::function<void(Status)> done) {
  auto* callback = new std::function<void(Status)>(std::move(done));
  // As with the look-up, the callback is freed in on_store_done, and no cancellable bounds the
  // wait.
  secret_password_store(credential_schema(), SECRET_COLLECTION_DEFAULT, label_of(owner, key).c_str(), value.c_str(),
                        nullptr, on_store_done, callback, "owner", owner_name(owner), "key", key.c_str(), nullptr);
}

}  // namespace orvessa
