// Keeping the key across restarts: the key an upload makes or an import sets reaches the keeper
// once, a failing keeper costs only one line, and a later run that loads the kept key opens the
// files pinned before it.
#include "backend/key_keeper.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/key_text.h"
#include "support/captured_stdout.h"
#include "support/command_runner.h"
#include "support/fake_pinning_service.h"
#include "support/temp_folder.h"

namespace orvessa {
namespace {

using testing::CapturedStdout;
using testing::CommandRunner;
using testing::FakePinningService;
using testing::TempFolder;

// A store in memory that can be told to refuse.
class MemoryKeyKeeper final : public KeyKeeper {
 public:
  Result<std::optional<Bytes>> load() override {
    std::lock_guard hold(lock_);
    if (unreachable_) return fail("no store on the bus");
    return kept_;
  }
  Status keep(const Bytes& key) override {
    std::lock_guard hold(lock_);
    ++keeps_;
    if (refusal_) return fail(*refusal_);
    kept_ = key;
    return Done{};
  }

  void refuse(std::string text) { refusal_ = std::move(text); }
  void make_unreachable() { unreachable_ = true; }
  std::optional<Bytes> kept() {
    std::lock_guard hold(lock_);
    return kept_;
  }
  int keeps() {
    std::lock_guard hold(lock_);
    return keeps_;
  }

 private:
  std::mutex lock_;
  std::optional<Bytes> kept_;
  std::optional<std::string> refusal_;
  bool unreachable_ = false;
  int keeps_ = 0;
};

std::string exported_key(CommandRunner& backend) {
  const auto reply = backend.run("export_encryption_key");
  EXPECT_FALSE(reply.is_error) << reply.text;
  return nlohmann::json::parse(reply.text).get<std::string>();
}

class KeyKeeping : public ::testing::Test {
 protected:
  void SetUp() override {
    backend.services().key_keeper = &keeper;
    ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  }

  FakePinningService service;
  CommandRunner backend{service.endpoints()};
  MemoryKeyKeeper keeper;
  TempFolder folder;
};

TEST_F(KeyKeeping, TheKeyOfTheFirstUploadsIsKeptOnce) {
  std::vector<std::shared_ptr<testing::ReplyLog>> uploads;
  for (int i = 0; i < 6; ++i) {
    uploads.push_back(backend.start("encrypt_and_upload", {{"filePath", folder.write("f" + std::to_string(i), "x")}}));
  }
  for (const auto& log : uploads) {
    const auto reply = log->wait_first(std::chrono::seconds(60));
    ASSERT_TRUE(reply.has_value());
    EXPECT_FALSE(reply->is_error) << reply->text;
  }
  EXPECT_EQ(keeper.keeps(), 1);
  ASSERT_TRUE(keeper.kept().has_value());
  EXPECT_EQ(encode_key_text(*keeper.kept()), exported_key(backend));
}

TEST_F(KeyKeeping, AnImportedKeyIsKeptAndARejectedOneIsNot) {
  const std::string key_text(64, 'a');
  ASSERT_FALSE(backend.run("import_encryption_key", {{"keyHex", key_text}}).is_error);
  ASSERT_TRUE(keeper.kept().has_value());
  EXPECT_EQ(encode_key_text(*keeper.kept()), key_text);

  EXPECT_TRUE(backend.run("import_encryption_key", {{"keyHex", "abc"}}).is_error);
  EXPECT_EQ(keeper.keeps(), 1);
  EXPECT_EQ(encode_key_text(*keeper.kept()), key_text);

  // An upload with a key already held keeps nothing new.
  ASSERT_FALSE(backend.run("encrypt_and_upload", {{"filePath", folder.write("a", "1")}}).is_error);
  EXPECT_EQ(keeper.keeps(), 1);
}

TEST_F(KeyKeeping, AStoreThatRefusesCostsOneLineAndNothingElse) {
  keeper.refuse("the collection is locked");
  CapturedStdout out;
  const auto uploaded = backend.run("encrypt_and_upload", {{"filePath", folder.write("a", "1")}});
  EXPECT_FALSE(uploaded.is_error) << uploaded.text;
  const std::string key = exported_key(backend);
  const std::string printed = out.text();
  EXPECT_NE(printed.find("Encryption key not kept across restarts: the collection is locked\n"), std::string::npos)
      << printed;
  EXPECT_EQ(printed.find(key), std::string::npos) << "the key is never printed";
  EXPECT_EQ(service.pins().size(), 1u);
}

TEST_F(KeyKeeping, ALaterRunLoadsTheKeptKeyAndOpensEarlierPins) {
  const std::string contents = "pinned before the restart";
  ASSERT_FALSE(backend.run("encrypt_and_upload", {{"filePath", folder.write("note.txt", contents)}}).is_error);
  const auto listed = backend.run("list_pinata_files");
  ASSERT_FALSE(listed.is_error) << listed.text;
  const auto pin = nlohmann::json::parse(listed.text).at(0);

  CommandRunner restarted(service.endpoints());
  CapturedStdout out;
  ASSERT_TRUE(load_kept_encryption_key(keeper, restarted.state()));
  EXPECT_NE(out.text().find("Loaded the kept encryption key\n"), std::string::npos);
  EXPECT_EQ(exported_key(restarted), exported_key(backend));

  TempFolder target;
  const auto downloaded = restarted.run("download_and_decrypt_file", {{"file", pin}, {"folderPath", target.str()}});
  ASSERT_FALSE(downloaded.is_error) << downloaded.text;
  EXPECT_EQ(testing::read_whole_file(target.path() / "note.txt"), contents);
}

TEST(KeyLoading, NothingKeptLeavesTheStateEmptyAndAnUnreachableStoreSaysSoOnce) {
  MemoryKeyKeeper empty;
  AppState fresh;
  {
    CapturedStdout out;
    EXPECT_TRUE(load_kept_encryption_key(empty, fresh));
    EXPECT_EQ(out.text(), "");
  }
  EXPECT_FALSE(fresh.encryption_key.has_value());

  MemoryKeyKeeper absent;
  absent.make_unreachable();
  CapturedStdout out;
  EXPECT_FALSE(load_kept_encryption_key(absent, fresh));
  EXPECT_EQ(out.text(),
            "Credential store unavailable, the encryption key will not be kept across restarts: no store on the bus\n");
  EXPECT_FALSE(fresh.encryption_key.has_value());
}

}  // namespace
}  // namespace orvessa
