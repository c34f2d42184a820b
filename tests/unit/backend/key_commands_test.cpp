/*
 * Exercises the key commands both through dispatch_command, which answers with a recorded reply,
 * and by direct calls on the same AppState, so both routes see one token and one key. It covers
 * storing the token, importing and exporting the key as hex, and making a key on upload only when
 * none is held. It also covers loading a kept key on download without ever making one.
 * CapturedStdout checks what the console shows, which never includes the token or key.
 */
#include "backend/key_commands.h"

#include <atomic>
#include <cerrno>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backend/blob.h"
#include "backend/key_text.h"
#include "core/task_runtime.h"
#include "support/captured_stdout.h"
#include "support/fake_key_keeper.h"
#include "support/recorded_call.h"

namespace orvessa {
namespace {

using testing::CapturedStdout;
using testing::make_call;

class KeyCommands : public ::testing::Test {
 protected:
  // Dispatches a synchronous call and gives its one reply.
  CallReply call(const std::string& command, nlohmann::json arguments = nlohmann::json::object()) {
    auto recorded = make_call(command, std::move(arguments));
    EXPECT_TRUE(dispatch_command(recorded.call, services));
    EXPECT_EQ(recorded.log->count(), 1u);
    // A zero wait is enough because the command replies before dispatch returns; a missing reply
    // becomes an error reply, so the checks fail instead of throwing.
    return recorded.log->wait_first(std::chrono::milliseconds(0)).value_or(CallReply::error("no reply"));
  }

  AppState state;
  TaskRuntime tasks;
  // Declared after state and tasks, because members are built in declaration order and services
  // binds to both.
  BackendServices services{state, tasks, {}};
};

void expect_value(const CallReply& reply, const std::string& json) {
  EXPECT_FALSE(reply.is_error) << reply.text;
  EXPECT_EQ(reply.text, json);
}

void expect_error(const CallReply& reply, const std::string& text) {
  EXPECT_TRUE(reply.is_error) << reply.text;
  EXPECT_EQ(reply.text, text);
}

TEST_F(KeyCommands, SetJwtStoresTheTextUnchangedAndNeverPrintsIt) {
  // Empty text and text with spaces or a newline show that the token is stored without trimming or
  // checking.
  const std::vector<std::string> tokens = {"", "  eyJ.token.with spaces\n", "second"};
  for (const auto& token : tokens) {
    CapturedStdout out;
    expect_value(call("set_jwt", {{"jwt", token}}), "null");
    EXPECT_EQ(out.text(), "JWT set successfully\n");
    ASSERT_TRUE(state.token.has_value());
    EXPECT_EQ(*state.token, token);  // each call replaces the one before
    EXPECT_EQ(take_token(state).value(), token);
  }
}

TEST_F(KeyCommands, TokenIsMissingUntilSet) {
  EXPECT_EQ(take_token(state).error(), "JWT not set");
  set_jwt(state, "");
  EXPECT_TRUE(take_token(state).ok()) << "an empty token counts as held";
}

TEST_F(KeyCommands, ExportBeforeAnyKeyFailsAndPrintsNothing) {
  CapturedStdout out;
  // While no key is held, the command and the direct call give the same error.
  expect_error(call("export_encryption_key"), "Encryption key not set");
  EXPECT_EQ(take_encryption_key(state).error(), "Encryption key not set");
  EXPECT_EQ(out.text(), "");
  ASSERT_TRUE(import_encryption_key(state, "").ok());
  EXPECT_EQ(take_encryption_key(state).value(), Bytes{}) << "an empty imported key counts as held";
}

TEST_F(KeyCommands, ImportedKeyIsExportedInLowerCaseAndNeverPrinted) {
  // 64 upper-case hex digits make a 32-byte key; export gives them back in lower case, quoted as a
  // JSON string.
  const std::string upper = "00FFAB12CDEF3456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456";
  std::string lower = upper;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  CapturedStdout out;
  expect_value(call("import_encryption_key", {{"keyHex", upper}}), "null");
  // Extra arguments are ignored.
  expect_value(call("export_encryption_key", {{"ignored", 1}}), "\"" + lower + "\"");
  EXPECT_EQ(out.text(), "Encryption key imported successfully\n");
  ASSERT_TRUE(state.encryption_key.has_value());
  EXPECT_EQ(state.encryption_key->size(), 32u);
}

TEST_F(KeyCommands, FailedImportLeavesTheHeldKeyAndPrintsNothing) {
  ASSERT_TRUE(import_encryption_key(state, "0102").ok());
  struct Case {
    const char* text;
    const char* error;
  };
  // Each error is the decoder's message after "Invalid key: "; positions count bytes of the text.
  const Case cases[] = {{"0", "Invalid key: Odd number of digits"},
                        {"abc", "Invalid key: Odd number of digits"},
                        {"x0", "Invalid key: Invalid character 'x' at position 0"},
                        {"0x", "Invalid key: Invalid character 'x' at position 1"},
                        {"\xC3\xA9", "Invalid key: Invalid character '\xC3\x83' at position 0"}};
  for (const auto& c : cases) {
    CapturedStdout out;
    expect_error(call("import_encryption_key", {{"keyHex", c.text}}), c.error);
    EXPECT_EQ(out.text(), "");
    // Every refused import leaves the earlier key, bytes 1 and 2, in place.
    EXPECT_EQ(*state.encryption_key, (Bytes{1, 2}));
  }
}

TEST_F(KeyCommands, KeysOfAnyLengthAreStoredAndRefusedOnlyByTheCipher) {
  // None of these lengths is 32: import accepts any even number of digits, and only seal_blob
  // refuses the key.
  for (std::size_t length : {0u, 16u, 31u, 33u}) {
    ASSERT_TRUE(import_encryption_key(state, std::string(length * 2, '7')).ok());
    expect_value(call("export_encryption_key"), "\"" + std::string(length * 2, '7') + "\"");
    // An upload finds a key held and does not make a new one.
    const auto key = take_or_make_encryption_key(state);
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key.value().size(), length);
    EXPECT_EQ(seal_blob(key.value(), Bytes{1, 2, 3}).error(), "Invalid Length");
  }
}

TEST_F(KeyCommands, UploadKeyStepMakesOneKeyOnlyWhenNoneIsHeld) {
  CapturedStdout out;
  // The first call makes a 32-byte key and prints once; the second finds it held and returns the
  // same bytes.
  const auto first = take_or_make_encryption_key(state);
  const auto second = take_or_make_encryption_key(state);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.value().size(), 32u);
  EXPECT_EQ(second.value(), first.value());
  EXPECT_EQ(out.text(), "Generated new encryption key\n");
  expect_value(call("export_encryption_key"), "\"" + encode_key_text(first.value()) + "\"");

  // 64 'e' digits decode to 32 bytes of 0xee.
  ASSERT_TRUE(import_encryption_key(state, std::string(64, 'e')).ok());
  EXPECT_EQ(take_or_make_encryption_key(state).value(), Bytes(32, 0xee)) << "an import replaces a made key";
}

// The keys that 16 upload key steps started at once took.
std::vector<Bytes> keys_of_concurrent_uploads(AppState& state, KeyKeeper* keeper) {
  // Each thread writes only its own slot. All threads spin on go so they call in as close together
  // as possible, and all are joined before the keys are read.
  std::vector<Bytes> keys(16);
  std::vector<std::thread> threads;
  std::atomic<bool> go{false};
  for (auto& key : keys) {
    threads.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      key = take_or_make_encryption_key(state, fill_random, keeper).value();
    });
  }
  go = true;
  for (auto& thread : threads) thread.join();
  return keys;
}

TEST_F(KeyCommands, ConcurrentUploadsMakeOneKeyBetweenThem) {
  CapturedStdout out;
  const auto keys = keys_of_concurrent_uploads(state, nullptr);
  // One distinct key and one printed line show that a single thread made the key and the others
  // took it.
  EXPECT_EQ(std::set<Bytes>(keys.begin(), keys.end()).size(), 1u);
  EXPECT_EQ(out.text(), "Generated new encryption key\n");
}

TEST_F(KeyCommands, ConcurrentUploadsWithAStoreAskItOnceAndKeepOneKey) {
  testing::FakeKeyKeeper keeper;
  CapturedStdout out;
  const auto keys = keys_of_concurrent_uploads(state, &keeper);
  EXPECT_EQ(std::set<Bytes>(keys.begin(), keys.end()).size(), 1u);
  EXPECT_EQ(out.text(), "Generated new encryption key\n");
  // The keeper was asked once for a kept key and once to keep the new one, not once by every
  // thread.
  EXPECT_EQ(keeper.look_ups(), 1);
  EXPECT_EQ(keeper.keeps(), 1);
  EXPECT_EQ(keeper.kept(), keys.front());
}

TEST_F(KeyCommands, TheDownloadKeyStepTakesTheKeptKeyButNeverMakesOne) {
  testing::FakeKeyKeeper keeper;
  // Neither an empty keeper nor one with no store gives a key, and nothing is made or kept.
  EXPECT_EQ(take_encryption_key(state, &keeper).error(), "Encryption key not set");
  keeper.answer_as(KeptKeyAnswer::no_store);
  EXPECT_EQ(take_encryption_key(state, &keeper).error(), "Encryption key not set");
  EXPECT_EQ(keeper.keeps(), 0);
  keeper.put(Bytes(32, 3));
  keeper.answer_as(KeptKeyAnswer::none_kept);
  CapturedStdout out;
  // Once the keeper holds a key, it is loaded, announced and also stored in state.encryption_key.
  EXPECT_EQ(take_encryption_key(state, &keeper).value(), Bytes(32, 3));
  EXPECT_EQ(out.text(), "Loaded the kept encryption key\n");
  EXPECT_EQ(state.encryption_key, Bytes(32, 3));
}

// Fills nothing and always fails with a fixed message; it is passed where fill_random would go.
Status failing_random(std::span<std::uint8_t>) { return fail("Random source failed: broken (os error 5)"); }

TEST_F(KeyCommands, FailingRandomSourceAnswersAnErrorAndLeavesTheStateUsable) {
  CapturedStdout out;
  const auto failed = take_or_make_encryption_key(state, failing_random);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Random source failed: broken (os error 5)");
  // A failed draw leaves no key held and prints nothing.
  EXPECT_FALSE(state.encryption_key.has_value());
  EXPECT_EQ(out.text(), "");
  // The lock was released and nothing is marked: every command on the key still works.
  expect_error(call("export_encryption_key"), "Encryption key not set");
  EXPECT_TRUE(take_or_make_encryption_key(state).ok());
  expect_value(call("import_encryption_key", {{"keyHex", "00"}}), "null");
}

}  // namespace
}  // namespace orvessa
