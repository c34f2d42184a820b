// Keeping the key across restarts: the kept key is always preferred over making one, a key is
// made only when the store is open and keeps none (or there is no store at all), a locked or
// silent store fails uploads and downloads without pinning anything or touching the kept key, an
// import replaces the kept key, and reading the held key never waits for the store.
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "backend/kept_key_marker.h"
#include "backend/key_keeper.h"
#include "backend/key_text.h"
#include "support/captured_stdout.h"
#include "support/command_runner.h"
#include "support/fake_key_keeper.h"
#include "support/fake_pinning_service.h"
#include "support/temp_folder.h"

namespace orvessa {
namespace {

using testing::CapturedStdout;
using testing::CommandRunner;
using testing::FakeKeyKeeper;
using testing::FakePinningService;
using testing::TempFolder;

// The exact reply a locked store leads to, for uploads, downloads and exports alike.
constexpr char kLockedText[] =
    "The keyring is locked: unlock it so that the kept encryption key can be used, then sync again";
// The exact reply when the store does not answer; the reason from the fake keeper appears in the
// parentheses.
constexpr char kSilentText[] =
    "The keyring did not answer (Timeout was reached): make sure it runs and is unlocked so that the kept "
    "encryption key can be used, then sync again";

// Parses the export's JSON string reply. An error gives an empty string, so a later comparison
// fails instead of the parse throwing.
std::string exported_key(CommandRunner& backend) {
  const auto reply = backend.run("export_encryption_key");
  EXPECT_FALSE(reply.is_error) << reply.text;
  return reply.is_error ? std::string() : nlohmann::json::parse(reply.text).get<std::string>();
}

class KeyKeeping : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake keeper must be in place before the first command, or the backend would look the key
    // up elsewhere.
    backend.services().key_keeper = &keeper;
    ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  }

  CallReply upload(const std::string& name, const std::string& contents = "x") {
    // Writes the file into the test's folder and uploads it; `folder.write` returns the path the
    // command is given.
    return backend.run("encrypt_and_upload", {{"filePath", folder.write(name, contents)}});
  }

  // The first pin's contents, downloaded by `runner` into a new folder.
  Result<std::string> download_first_pin(CommandRunner& runner) {
    // Every failing step is turned into an error carrying the reply text, so tests can compare it
    // with the store messages.
    const auto listed = runner.run("list_pinata_files");
    if (listed.is_error) return fail(listed.text);
    const auto pin = nlohmann::json::parse(listed.text).at(0);
    TempFolder target;
    const auto downloaded = runner.run("download_and_decrypt_file", {{"file", pin}, {"folderPath", target.str()}});
    if (downloaded.is_error) return fail(downloaded.text);
    // The target folder is removed only when the function returns, after the file has been read.
    return testing::read_whole_file(target.path() / pin.at("name").get<std::string>());
  }

  FakePinningService service;
  CommandRunner backend{service.endpoints()};
  FakeKeyKeeper keeper;
  TempFolder folder;
};

TEST_F(KeyKeeping, ConcurrentFirstUploadsMakeOneKeyAndKeepItOnce) {
  std::vector<std::shared_ptr<testing::ReplyLog>> uploads;
  // Six uploads start at once with no key held, so all six may reach the key step together.
  for (int i = 0; i < 6; ++i) {
    uploads.push_back(backend.start("encrypt_and_upload", {{"filePath", folder.write("f" + std::to_string(i), "x")}}));
  }
  for (const auto& log : uploads) {
    const auto reply = log->wait_first(std::chrono::seconds(60));
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->is_error) << reply->text;
  }
  // Exactly one key was made and kept, with a single look-up in the store.
  EXPECT_EQ(keeper.keeps(), 1);
  EXPECT_EQ(keeper.look_ups(), 1) << "the uploads that waited found the key the first one held";
  ASSERT_TRUE(keeper.kept().has_value());
  // The key the store keeps is the same key the backend holds and exports.
  EXPECT_EQ(encode_key_text(*keeper.kept()), exported_key(backend));
  EXPECT_EQ(service.pins().size(), 6u);
}

TEST_F(KeyKeeping, AKeptKeyFoundAtUploadTimeIsUsedRatherThanANewOne) {
  const Bytes kept(32, 0x5a);
  // The backend starts with no key held, so the upload has to find the kept key in the store.
  keeper.put(kept);  // kept by an earlier run; this one holds no key (its start-up load missed it)
  CapturedStdout out;
  const auto uploaded = upload("note.txt", "sealed under the kept key");
  ASSERT_FALSE(uploaded.is_error) << uploaded.text;
  EXPECT_NE(out.text().find("Loaded the kept encryption key\n"), std::string::npos) << out.text();
  EXPECT_EQ(out.text().find("Generated new encryption key"), std::string::npos) << out.text();
  EXPECT_EQ(keeper.keeps(), 0);
  EXPECT_EQ(exported_key(backend), encode_key_text(kept));
  // The pin decrypts under the kept key, which proves the upload sealed with it.
  EXPECT_EQ(download_first_pin(backend).value(), "sealed under the kept key");
}

TEST_F(KeyKeeping, ALockedOrSilentStoreFailsUploadsAndDownloadsAndChangesNothing) {
  struct Case {
    KeptKeyAnswer answer;
    const char* text;
  };
  const Bytes kept(32, 0x11);
  keeper.put(kept);
  (void)service.add_pin("earlier.txt", "2024-01-02T03:04:05.000Z", std::string(40, 'z'));
  // Both failing answers are tried against the same kept key, and each must leave that key as it
  // was.
  for (const auto& c : {Case{KeptKeyAnswer::locked, kLockedText}, Case{KeptKeyAnswer::unreachable, kSilentText}}) {
    keeper.answer_as(c.answer);
    const auto uploaded = upload("a.txt");
    EXPECT_TRUE(uploaded.is_error);
    EXPECT_EQ(uploaded.text, c.text);
    const auto downloaded = download_first_pin(backend);
    ASSERT_FALSE(downloaded.ok());
    EXPECT_EQ(downloaded.error(), c.text);
    // The count is still 1, the earlier pin only.
    EXPECT_EQ(service.pins().size(), 1u) << "nothing was pinned";
    EXPECT_TRUE(service.uploads().empty()) << "nothing was sent";
    EXPECT_EQ(backend.run("export_encryption_key").text, c.text) << "export asks the store as a download does";
    EXPECT_EQ(keeper.keeps(), 0);
    EXPECT_EQ(keeper.kept(), kept);
  }
  // Unlocked: the kept key is taken, unchanged.
  keeper.answer_as(KeptKeyAnswer::none_kept);
  ASSERT_FALSE(upload("a.txt").is_error);
  EXPECT_EQ(exported_key(backend), encode_key_text(kept));
  EXPECT_EQ(keeper.keeps(), 0);
}

TEST_F(KeyKeeping, OnlyWithNoStoreAtAllIsAKeyMadeThatIsNotKept) {
  keeper.answer_as(KeptKeyAnswer::no_store);
  CapturedStdout out;
  ASSERT_FALSE(upload("a.txt").is_error);
  EXPECT_NE(out.text().find("Generated new encryption key\n"), std::string::npos) << out.text();
  EXPECT_EQ(keeper.keeps(), 0);
  // No key is kept, yet one is held in memory, and its 64-character text can be exported.
  EXPECT_EQ(exported_key(backend).size(), 64u);
  ASSERT_FALSE(upload("b.txt").is_error);
  // The second upload used the held key, so the store was asked only once.
  EXPECT_EQ(keeper.look_ups(), 1) << "a held key is used without asking the store";
}

TEST_F(KeyKeeping, AStoreThatRefusesTheNewKeyFailsTheUploadAndHoldsNoKey) {
  // The store will refuse to keep a new key and give this text as the reason.
  keeper.refuse_keeping("Cannot create an item in a locked collection");
  CapturedStdout out;
  const auto uploaded = upload("a.txt");
  EXPECT_TRUE(uploaded.is_error);
  EXPECT_EQ(uploaded.text,
            "The new encryption key could not be kept in the keyring (Cannot create an item in a locked collection): "
            "unlock the keyring, then sync again");
  // "Generated new encryption key" is not printed when the key could not be kept, and the made key
  // is not held.
  EXPECT_EQ(out.text().find("Generated new encryption key"), std::string::npos) << out.text();
  EXPECT_TRUE(service.pins().empty());
  EXPECT_EQ(backend.run("export_encryption_key").text, "Encryption key not set");

  // With the refusal lifted, the next upload makes a key, keeps it and holds that same key.
  keeper.refuse_keeping(std::nullopt);  // accepts again
  ASSERT_FALSE(upload("a.txt").is_error);
  ASSERT_TRUE(keeper.kept().has_value());
  EXPECT_EQ(encode_key_text(*keeper.kept()), exported_key(backend));
}

TEST_F(KeyKeeping, AnImportReplacesTheKeptKeyAndARejectedOneDoesNot) {
  keeper.put(Bytes(32, 0x01));
  const std::string key_text(64, 'a');
  // The import replaces the key the store already keeps.
  ASSERT_FALSE(backend.run("import_encryption_key", {{"keyHex", key_text}}).is_error);
  // The import keeps its key on a task of its own, so the test waits before checking the store.
  backend.wait_idle();  // the import keeps its key on a task of its own
  ASSERT_TRUE(keeper.kept().has_value());
  EXPECT_EQ(encode_key_text(*keeper.kept()), key_text);

  // "abc" is refused as key text, so nothing new is kept and the earlier import stays.
  EXPECT_TRUE(backend.run("import_encryption_key", {{"keyHex", "abc"}}).is_error);
  backend.wait_idle();
  EXPECT_EQ(keeper.keeps(), 1);
  EXPECT_EQ(encode_key_text(*keeper.kept()), key_text);

  // An upload with a key already held neither asks the store nor keeps anything new.
  const int look_ups = keeper.look_ups();
  ASSERT_FALSE(upload("a.txt").is_error);
  EXPECT_EQ(keeper.keeps(), 1);
  EXPECT_EQ(keeper.look_ups(), look_ups);
}

TEST_F(KeyKeeping, ImportAndExportWaitForTheStoreOnATaskNeverOnTheCallingThread) {
  // The fake keeper now holds every look-up until it is released.
  keeper.hold_look_ups();
  auto waiting_upload = backend.start("encrypt_and_upload", {{"filePath", folder.write("a.txt", "1")}});
  keeper.wait_for_look_up();  // the upload now asks the store, under the keeping lock only

  // Dispatched from another thread, so that a call answered on the calling thread shows as a wait
  // here rather than as a test that never ends.
  const std::string imported(64, 'c');
  // Dispatched from its own thread, so a dispatch that waited for the store shows up as a missed
  // 5-second deadline rather than a test that hangs.
  auto dispatched = std::async(std::launch::async, [&] {
    return std::pair{backend.start("export_encryption_key"),
                     backend.start("import_encryption_key", {{"keyHex", imported}})};
  });
  const bool returned = dispatched.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // Releases the blocked look-up before the assert, so the test can still end when the dispatch
  // has blocked.
  if (!returned) keeper.release_look_ups();
  ASSERT_TRUE(returned) << "dispatching the import or the export waited for the store";
  const auto [exported, import] = dispatched.get();
  // The import has not been answered yet: it is still waiting to keep its key behind the blocked
  // look-up.
  EXPECT_EQ(import->count(), 0u) << "the import is answered only once its key is kept";

  keeper.release_look_ups();
  for (const auto& log : {waiting_upload, exported, import}) {
    const auto reply = log->wait_first(std::chrono::seconds(60));
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->is_error) << reply->text;
  }
  // The upload holds its key first and the import replaces it afterwards, so the import's key is
  // the one held and kept.
  EXPECT_EQ(exported_key(backend), imported) << "the import comes after the upload that was asking";
  ASSERT_TRUE(keeper.kept().has_value());
  EXPECT_EQ(encode_key_text(*keeper.kept()), imported) << "the kept key is the held one";
}

TEST_F(KeyKeeping, ARestartWithTheStoreLockedOpensEarlierPinsOnceItIsUnlocked) {
  const std::string contents = "pinned before the restart";
  ASSERT_FALSE(upload("note.txt", contents).is_error);
  const std::string key_before = exported_key(backend);

  keeper.answer_as(KeptKeyAnswer::locked);
  // A new runner over the same service and store, standing for the program started again.
  CommandRunner restarted(service.endpoints());
  restarted.services().key_keeper = &keeper;
  ASSERT_FALSE(restarted.run("set_jwt", {{"jwt", service.token()}}).is_error);
  {
    CapturedStdout out;
    // A locked store at start-up prints nothing and leaves no key held.
    EXPECT_EQ(load_kept_encryption_key(keeper, restarted.state()), KeptKeyAnswer::locked);
    EXPECT_EQ(out.text(), "") << "a locked store is asked again later, without alarm";
  }
  const auto refused = download_first_pin(restarted);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), kLockedText);

  keeper.answer_as(KeptKeyAnswer::none_kept);  // unlocked
  // Once the store answers, the download takes the kept key and opens the pin from the first run.
  EXPECT_EQ(download_first_pin(restarted).value(), contents);
  EXPECT_EQ(exported_key(restarted), key_before);
  EXPECT_EQ(encode_key_text(*keeper.kept()), key_before);
  // Neither the refused download nor the later one kept a new key.
  EXPECT_EQ(keeper.keeps(), 1) << "only the first run's key was ever kept";
}

// What each command does, with no key held yet, in each state of the store. The keeper is the one
// the program uses over its store: it notes in a marker file (here in a temporary state folder)
// that the store keeps the key, and so tells a store that is not running from none at all.
TEST(KeyKeepingStates, EachCommandInEachStateOfTheStore) {
  const std::string sync_ending = " so that the kept encryption key can be used, then sync again";
  const std::string import_ending = " so that the imported key can be kept, then import it again";
  const std::string locked = "The keyring is locked: unlock it";
  const std::string not_running = "The keyring is not running: start it and unlock it";
  const std::string silent = "The keyring did not answer (Timeout was reached): make sure it runs and is unlocked";
  const std::string unreadable =
      "The keyring could not give the kept encryption key (the secret could not be read): make sure it is unlocked";
  const std::string write_silent =
      "The keyring did not answer (no answer within 10 seconds): make sure it runs and is unlocked so that the ";
  const std::string refusal = "Cannot create an item in a locked collection";
  const std::string not_set = "Encryption key not set";
  using Error = std::optional<std::string>;
  struct StoreState {
    const char* name;
    KeptKeyAnswer answer;                      // none_kept: open, answering by what it keeps
    bool keeps_key;                            // the store keeps kept_key
    bool marked;                               // an earlier run noted that the store keeps the key
    KeepOutcome writes;                        // how it answers a write
    Error upload, download, exported, import;  // none: the command succeeds
  };
  // A default KeepOutcome means the store accepts writes.
  const KeepOutcome accepts{};
  // Each row gives the store's state and the error each command must give, or none. A store that
  // keeps no key gives "not set" only for download and export, because upload and import then hold
  // and keep a key of their own.
  const StoreState states[] = {
      {"open, keeping the key", KeptKeyAnswer::none_kept, true, true, accepts, {}, {}, {}, {}},
      {"open, keeping the key kept before the marker", KeptKeyAnswer::none_kept, true, false, accepts, {}, {}, {}, {}},
      {"open, keeping none", KeptKeyAnswer::none_kept, false, false, accepts, {}, not_set, not_set, {}},
      {"locked", KeptKeyAnswer::locked, true, true, accepts, locked + sync_ending, locked + sync_ending,
       locked + sync_ending, locked + import_ending},
      {"not answering", KeptKeyAnswer::unreachable, true, true, accepts, silent + sync_ending, silent + sync_ending,
       silent + sync_ending, silent + import_ending},
      {"no provider, a key kept before", KeptKeyAnswer::no_store, true, true, accepts, not_running + sync_ending,
       not_running + sync_ending, not_running + sync_ending, not_running + import_ending},
      {"no provider, never a key kept", KeptKeyAnswer::no_store, false, false, accepts, {}, not_set, not_set, {}},
      {"a kept secret that cannot be read", KeptKeyAnswer::unreadable, true, true, accepts, unreadable + sync_ending,
       unreadable + sync_ending, unreadable + sync_ending, unreadable + import_ending},
      {"a write that never answers", KeptKeyAnswer::none_kept, false, false,
       KeepOutcome{KeepAnswer::unreachable, "no answer within 10 seconds"},
       write_silent + "new encryption key can be kept, then sync again", not_set, not_set,
       write_silent + "imported key can be kept, then import it again"},
      {"a write refused", KeptKeyAnswer::none_kept, false, false, KeepOutcome{KeepAnswer::refused, refusal},
       "The new encryption key could not be kept in the keyring (" + refusal + "): unlock the keyring, then sync again",
       not_set, not_set,
       "The imported key could not be kept in the keyring (" + refusal + "): unlock the keyring, then import it again"},
  };

  FakePinningService service;
  const Bytes kept_key(32, 0x4b);
  const std::string imported(64, 'e');
  const std::string sealed = "sealed under the kept key";
  {
    // The earlier run imports kept_key and pins a file under it, so every download case has a pin
    // only that key opens.
    CommandRunner earlier(service.endpoints());  // an earlier run, pinning under the kept key
    TempFolder files;
    ASSERT_FALSE(earlier.run("set_jwt", {{"jwt", service.token()}}).is_error);
    ASSERT_FALSE(earlier.run("import_encryption_key", {{"keyHex", encode_key_text(kept_key)}}).is_error);
    ASSERT_FALSE(earlier.run("encrypt_and_upload", {{"filePath", files.write("sealed.txt", sealed)}}).is_error);
  }
  // The pin's file description is listed once and reused by every download case.
  const nlohmann::json sealed_pin = [&] {
    CommandRunner lister(service.endpoints());
    (void)lister.run("set_jwt", {{"jwt", service.token()}});
    return nlohmann::json::parse(lister.run("list_pinata_files").text).at(0);
  }();

  enum class Command { upload, download, exported, import };
  for (const StoreState& state : states) {
    for (const Command command : {Command::upload, Command::download, Command::exported, Command::import}) {
      const char* names[] = {"upload", "download", "export", "import"};
      SCOPED_TRACE(std::string(state.name) + ", " + names[static_cast<int>(command)]);
      // Each state and command pair gets a fresh store, marker folder and runner, so no held key
      // or marker carries over between cases.
      FakeKeyKeeper store;
      if (state.keeps_key) store.put(kept_key);
      store.answer_as(state.answer);
      store.answer_keeping_as(state.writes);
      TempFolder state_folder;
      const auto marker = state_folder.path() / "com.kelvarn.app" / "encryption-key-kept";
      // Writes the note that an earlier run had the store keep the key.
      if (state.marked) (void)state_folder.write("com.kelvarn.app/encryption-key-kept", "kept\n");
      // The keeper the program uses over the store, which also reads and writes the marker file.
      MarkedKeyKeeper keeper(store, marker);
      CommandRunner backend(service.endpoints());
      backend.services().key_keeper = &keeper;
      ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
      TempFolder folder;
      const std::size_t pins_before = service.pins().size();

      CallReply reply;
      Error expected;
      switch (command) {
        case Command::upload:
          reply = backend.run("encrypt_and_upload", {{"filePath", folder.write("new.txt", "x")}});
          expected = state.upload;
          break;
        case Command::download:
          reply = backend.run("download_and_decrypt_file", {{"file", sealed_pin}, {"folderPath", folder.str()}});
          expected = state.download;
          break;
        case Command::exported:
          reply = backend.run("export_encryption_key");
          expected = state.exported;
          break;
        case Command::import:
          reply = backend.run("import_encryption_key", {{"keyHex", imported}});
          expected = state.import;
          break;
      }
      // What the store kept before the command, which a failed command must leave unchanged.
      const std::optional<Bytes> kept_before = state.keeps_key ? std::optional(kept_key) : std::nullopt;
      const auto held = backend.state().encryption_key;
      if (expected) {
        EXPECT_TRUE(reply.is_error);
        EXPECT_EQ(reply.text, *expected);
        EXPECT_EQ(held, std::nullopt) << "no key is held";
        EXPECT_EQ(store.kept(), kept_before) << "the kept key is unchanged";
        EXPECT_EQ(service.pins().size(), pins_before) << "nothing is pinned";
        // A write that did not answer may still land, so the note written before it stays.
        const bool written = state.writes.answer == KeepAnswer::unreachable &&
                             (command == Command::upload || command == Command::import);
        // The marker exists only if it was there before, or if a write that got no answer was
        // tried by an upload or an import.
        EXPECT_EQ(std::filesystem::exists(marker), state.marked || written);
        continue;
      }
      ASSERT_FALSE(reply.is_error) << reply.text;
      ASSERT_TRUE(held.has_value());
      // With no store at all, the key lives only in memory: the store keeps what it kept before,
      // and no marker is written.
      const bool memory_only = state.answer == KeptKeyAnswer::no_store;
      EXPECT_EQ(store.kept(), memory_only ? kept_before : held) << "the held key is the kept one";
      // Every success with a store leaves the marker, even in the row where the kept key predates
      // it.
      EXPECT_EQ(std::filesystem::exists(marker), !memory_only);
      // Only an upload adds a pin.
      EXPECT_EQ(service.pins().size(), pins_before + (command == Command::upload ? 1 : 0));
      if (command == Command::import) {
        EXPECT_EQ(encode_key_text(*held), imported);
      } else if (state.keeps_key) {
        EXPECT_EQ(held, kept_key);
      }
      if (command == Command::exported) {
        // The export gives kept_key's text in every state where it succeeds.
        EXPECT_EQ(nlohmann::json::parse(reply.text), encode_key_text(kept_key));
      }
      if (command == Command::download) {
        EXPECT_EQ(testing::read_whole_file(folder.path() / "sealed.txt"), sealed);
      }
    }
  }
}

TEST(KeyLoading, StartUpHoldsTheKeptKeyAndSaysOnceWhenThereIsNoStore) {
  struct Case {
    KeptKeyAnswer answer;
    std::optional<Bytes> kept;
    std::string printed;
  };
  const std::vector<Case> cases = {
      {KeptKeyAnswer::none_kept, std::nullopt, ""},
      {KeptKeyAnswer::none_kept, Bytes(32, 7), "Loaded the kept encryption key\n"},
      {KeptKeyAnswer::locked, Bytes(32, 7), ""},
      {KeptKeyAnswer::unreachable, Bytes(32, 7), ""},
      {KeptKeyAnswer::no_store, std::nullopt,
       "Credential store unavailable, the encryption key will not be kept across restarts: no store on the bus\n"},
  };
  for (const auto& c : cases) {
    FakeKeyKeeper keeper;
    if (c.kept) keeper.put(*c.kept);
    keeper.answer_as(c.answer);
    AppState fresh;
    CapturedStdout out;
    const KeptKeyAnswer answer = load_kept_encryption_key(keeper, fresh);
    EXPECT_EQ(out.text(), c.printed);
    // A key is held at start-up only when the store is open and keeps a key; that case answers
    // `found`.
    const bool readable = c.answer == KeptKeyAnswer::none_kept && c.kept;
    // Locked, unreachable and empty stores pass their answer through, and only the no-store case
    // prints a message.
    EXPECT_EQ(answer, readable ? KeptKeyAnswer::found : c.answer);
    EXPECT_EQ(fresh.encryption_key, readable ? c.kept : std::nullopt);
  }
}

}  // namespace
}  // namespace orvessa
