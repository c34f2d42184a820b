// Network commands running at the same time as each other and as the synchronous commands.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backend/blob.h"
#include "support/captured_stdout.h"
#include "support/command_runner.h"
#include "support/fake_pinning_service.h"
#include "support/temp_folder.h"

namespace orvessa {
namespace {

using nlohmann::json;
using testing::CapturedStdout;
using testing::CommandRunner;
using testing::Endpoint;
using testing::FakePinningService;
using testing::Fault;
using testing::ReplyLog;
using testing::TempFolder;

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Reads the backend's current key under encryption_key_lock, the mutex the key is also written
// under elsewhere in these tests. An unset key comes back as an empty Bytes.
Bytes held_key(CommandRunner& backend) {
  std::lock_guard<std::mutex> hold(backend.state().encryption_key_lock);
  return backend.state().encryption_key.value_or(Bytes{});
}

// Counts occurrences of line in text. Each search starts one past the previous match, so
// overlapping matches are counted as well. Returns 0 when line never appears.
std::size_t count_of(const std::string& text, const std::string& line) {
  std::size_t count = 0;
  for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// Eight uploads start with no key held. Exactly one "Generated new encryption key" line, and every
// pin opening under the single key held afterwards, show the key is made once and shared by all of
// them.
TEST(NetworkConcurrency, UploadsStartedTogetherWithoutAKeyMakeOneKey) {
  FakePinningService service;
  CommandRunner backend(service.endpoints());
  TempFolder folder;
  ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  constexpr int kUploads = 8;
  std::vector<std::string> paths;
  for (int i = 0; i < kUploads; ++i)
    paths.push_back(folder.write("f" + std::to_string(i), "contents " + std::to_string(i)));

  CapturedStdout out;
  std::vector<std::shared_ptr<ReplyLog>> logs;
  // backend.start returns at once with a log that later receives the reply, so all eight uploads
  // are in flight before any of them is awaited.
  for (const auto& path : paths) logs.push_back(backend.start("encrypt_and_upload", {{"filePath", path}}));
  for (const auto& log : logs) {
    const auto reply = log->wait_first(std::chrono::seconds(60));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text, "null");
  }
  // CapturedStdout was opened before the uploads started, so it holds every key-generation message
  // they print.
  EXPECT_EQ(count_of(out.text(), "Generated new encryption key\n"), 1u);
  const Bytes key = held_key(backend);
  const auto pins = service.pins();
  ASSERT_EQ(pins.size(), static_cast<std::size_t>(kUploads));
  for (const auto& pin : pins) {
    auto opened = open_blob(key, bytes_of(*pin.blob));
    ASSERT_TRUE(opened.ok()) << "every upload sealed under the one key";
    // File fN holds "contents N", and the pin's name minus its first letter gives N back; for
    // example, the name "f3" must open to "contents 3".
    EXPECT_EQ(std::string(opened.value().begin(), opened.value().end()), "contents " + pin.name->substr(1));
  }
}

// The upload is held at the service while the test replaces both the key and the token. If the
// upload kept a lock on either field across its wait, these synchronous calls would block until
// the delay ran out.
TEST(NetworkConcurrency, NoLockIsHeldWhileAnUploadWaitsForTheService) {
  FakePinningService service;
  CommandRunner backend(service.endpoints());
  TempFolder folder;
  ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  Fault slow;
  slow.delay = std::chrono::seconds(20);  // cut short when the service is torn down
  service.fail_next(Endpoint::upload, slow);

  // Starts the upload, then polls until the service records its request, so the calls below surely
  // run while the upload waits.
  auto stalled = backend.start("encrypt_and_upload", {{"filePath", folder.write("slow.txt", "slow").string()}});
  while (service.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // With the upload held at the service, both fields can still be read and replaced.
  EXPECT_FALSE(backend.run("import_encryption_key", {{"keyHex", std::string(64, 'c')}}).is_error);
  EXPECT_EQ(backend.run("export_encryption_key").text, "\"" + std::string(64, 'c') + "\"");
  EXPECT_FALSE(backend.run("set_jwt", {{"jwt", "another"}}).is_error);
  // After the token is replaced with "another", the service refuses a listing with its
  // invalid-credentials body, which shows the new token took effect at once.
  EXPECT_EQ(backend.run("list_pinata_files").text,
            std::string("Failed to fetch from Pinata: ") + testing::kInvalidCredentialsBody);
  // A count of zero shows the upload has not answered yet, so every call above ran during its
  // wait.
  EXPECT_EQ(stalled->count(), 0u) << "the upload is still waiting";

  // Releases the held reply, letting the upload finish with the values it read before its request
  // went out.
  service.release_waits();
  const auto reply = stalled->wait_first(std::chrono::seconds(60));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->text, "null") << "the token and key it copied before the wait still hold for it";
}

// One thread imports keys while twelve uploads start. Every pin must open under one of the three
// imported keys, and no key is generated because one was imported before any upload began.
TEST(NetworkConcurrency, UploadsAlongsideImportsSealUnderAnImportedKeyAndNeverMakeOne) {
  FakePinningService service;
  CommandRunner backend(service.endpoints());
  TempFolder folder;
  ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  const std::vector<std::string> imported = {std::string(64, 'a'), std::string(64, 'b'), std::string(64, 'd')};
  ASSERT_FALSE(backend.run("import_encryption_key", {{"keyHex", imported[0]}}).is_error);

  CapturedStdout out;
  std::vector<std::shared_ptr<ReplyLog>> uploads;
  std::thread importer([&] {
    for (std::size_t round = 1; round < 10; ++round) {
      // Rounds 1 to 9 pick imported[round % 3], so the keys b, d, a, b, and so on are imported in
      // turn; the replies are not checked.
      backend.run("import_encryption_key", {{"keyHex", imported[round % imported.size()]}});
    }
  });
  for (int i = 0; i < 12; ++i) {
    uploads.push_back(
        backend.start("encrypt_and_upload", {{"filePath", folder.write("u" + std::to_string(i), "text").string()}}));
  }
  importer.join();
  for (const auto& log : uploads) {
    const auto reply = log->wait_first(std::chrono::seconds(60));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text, "null");
  }
  EXPECT_EQ(out.text().find("Generated new encryption key"), std::string::npos) << "an imported key is never replaced";

  // Each imported hex string of 64 repeated letters decodes to 32 equal bytes; 64 'a's, for
  // example, gives 32 bytes of 0xaa. These are the raw forms of the three imported keys.
  const std::vector<Bytes> candidates = {Bytes(32, 0xaa), Bytes(32, 0xbb), Bytes(32, 0xdd)};
  const auto pins = service.pins();
  ASSERT_EQ(pins.size(), 12u);
  for (const auto& pin : pins) {
    bool opened = false;
    // A pin passes if any one candidate opens it; a key torn between two imports would open under
    // none of them.
    for (const auto& key : candidates) opened = opened || open_blob(key, bytes_of(*pin.blob)).ok();
    EXPECT_TRUE(opened) << pin.name.value_or("?") << " sealed under a key that was never held whole";
  }
}

// Eight downloads run at once into one folder: four rounds of two pins that are both named
// same.txt. The result must be exactly one of the two contents, and it must be the only entry in
// the folder.
TEST(NetworkConcurrency, TwoDownloadsOfOneTargetLeaveOneWholeFile) {
  FakePinningService service;
  CommandRunner backend(service.endpoints());
  TempFolder folder;
  const Bytes key(32, 9);
  {
    // The key is set directly under its lock, so both blobs are sealed and later opened under the
    // same 32 bytes of 9.
    std::lock_guard<std::mutex> hold(backend.state().encryption_key_lock);
    backend.state().encryption_key = key;
  }
  // The two contents differ in both length and letter, so a mix of the two writers shows up as a
  // wrong size or a stray letter.
  const std::string first(200000, 'A');
  const std::string second(150000, 'B');
  std::vector<json> files;
  for (const auto& text : {first, second}) {
    auto blob = seal_blob(key, bytes_of(text));
    ASSERT_TRUE(blob.ok());
    // With the same name and the same date, only the cid returned by add_pin and the blob tell the
    // two files apart.
    files.push_back({{"name", "same.txt"},
                     {"cid", service.add_pin("same.txt", "2024-01-01T00:00:00Z",
                                             std::string(blob.value().begin(), blob.value().end()))},
                     {"modified", 1704067200}});
  }
  std::vector<std::shared_ptr<ReplyLog>> logs;
  for (int round = 0; round < 4; ++round) {
    for (const auto& file : files) {
      logs.push_back(backend.start("download_and_decrypt_file", {{"file", file}, {"folderPath", folder.str()}}));
    }
  }
  for (const auto& log : logs) {
    const auto reply = log->wait_first(std::chrono::seconds(60));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text, "null");
  }
  const std::string written = testing::read_whole_file(folder.path() / "same.txt");
  EXPECT_TRUE(written == first || written == second) << "never a mix of two writers";
  std::size_t entries = 0;
  // Counts every directory entry, so any leftover temporary file beside same.txt raises the count
  // above one.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file left behind";
}

}  // namespace
}  // namespace orvessa
