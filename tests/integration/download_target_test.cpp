// What a download does to the folder around its target: a file saved since the listing or during
// the download stays as saved, whatever the pin's time; the replaced file's ACL and extended
// attributes carry over; and nothing of a download under way is ever listed or uploaded.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "backend/atomic_file.h"
#include "backend/blob.h"
#include "backend/folder_listing.h"
#include "backend/named_temporaries.h"
#include "backend/records.h"
#include "backend/utf8_text.h"
#include "support/captured_stdout.h"
#include "support/command_runner.h"
#include "support/fake_pinning_service.h"
#include "support/temp_folder.h"

namespace orvessa {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::CapturedStdout;
using testing::CommandRunner;
using testing::Endpoint;
using testing::FakePinningService;
using testing::Fault;
using testing::names_in;
using testing::read_whole_file;
using testing::TempFolder;

// Every pin in these tests is sealed with this 32-byte key, and the fixture's constructor gives
// the backend the same key, so each download can open what `pin` stored.
const Bytes kKey(32, 0x42);
// The modification time that the cases treat as the one the listing saw; pins are given later
// times, so a pin always looks newer than the listed file.
constexpr std::int64_t kListedTime = 1600000000;

// The first timespec sets the access time to now and the second sets the modification time to
// `seconds` plus `nanoseconds`; a failing ASSERT here returns only from this helper, not from the
// calling test.
void set_mtime(const fs::path& path, std::int64_t seconds, long nanoseconds = 0) {
  const struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The output of a command, or "" when it fails.
std::string output_of(const std::string& command) {
  // Standard error is sent to /dev/null, so the text holds only what the command wrote to standard
  // output.
  std::string text;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char block[4096];
    while (const std::size_t got = std::fread(block, 1, sizeof block, pipe)) text.append(block, got);
    // pclose answers non-zero when the shell exits with a failure, and any partial output is then
    // dropped so that callers see "".
    if (::pclose(pipe) != 0) text.clear();
  }
  return text;
}

// A backend with a key against its own fake service, and a folder to download into.
struct DeviceFixture {
  // The service is declared first because `backend` is built from `service.endpoints()`, and
  // members are built in declaration order.
  FakePinningService service;
  CommandRunner backend{service.endpoints()};
  TempFolder folder;

  // The key is set under `encryption_key_lock`, the lock that guards `encryption_key` in the
  // backend's state.
  DeviceFixture() {
    std::lock_guard<std::mutex> hold(backend.state().encryption_key_lock);
    backend.state().encryption_key = kKey;
  }

  // Seals `plaintext` with kKey and pins it under a fixed date_pinned; the returned file JSON
  // carries the cid that the service answered and the separate `modified` value, which is the pin
  // time the download sees.
  json pin(const std::string& name, const std::string& plaintext, std::uint64_t modified) {
    auto blob = seal_blob(kKey, Bytes(plaintext.begin(), plaintext.end()));
    EXPECT_TRUE(blob.ok());
    const std::string sealed(blob.value().begin(), blob.value().end());
    return {{"name", name}, {"cid", service.add_pin(name, "2023-07-07T17:33:19.774Z", sealed)}, {"modified", modified}};
  }

  // `std::nullopt` leaves out `localFile`, while `json(nullptr)` sends it as an explicit null; the
  // cases below tell these two apart.
  json arguments(const json& file, const std::optional<json>& local_file) const {
    json args = {{"file", file}, {"folderPath", folder.str()}};
    if (local_file) args["localFile"] = *local_file;
    return args;
  }

  // Counts the blob fetches in the service's request log; tests compare the count before and after
  // a call to show that a refusal came before any fetch.
  std::size_t gateway_requests() const {
    std::size_t count = 0;
    for (const auto& request : service.requests()) count += request.endpoint == Endpoint::gateway ? 1 : 0;
    return count;
  }

  // The folder's entries as the listing shows them.
  std::vector<std::string> listed_names() const {
    // The names as the backend's own listing gives them, sorted, so a hidden temporary file is
    // missing here but still appears in `names_in`.
    auto entries = read_directory(folder.str());
    EXPECT_TRUE(entries.ok());
    std::vector<std::string> names;
    for (const auto& entry : entries.value()) names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Each TEST_F gets a fresh service, backend and folder from DeviceFixture.
class DownloadTarget : public ::testing::Test, public DeviceFixture {};

TEST_F(DownloadTarget, AFileNoLongerAsListedStaysAsSavedAndNothingIsFetched) {
  // The pin is 100 s newer than the listed time.
  const std::uint64_t pin_time = kListedTime + 100;
  // A size of 10 is the length of "as listed." and also of "pin's text", so only cases whose
  // content changes length differ in size.
  const json listed = {{"name", "n"}, {"path", "p"}, {"is_file", true}, {"modified", kListedTime}, {"size", 10}};
  struct Case {
    std::string what;
    std::optional<json> local_file;  // none: the call does not say
    std::string on_disk;             // "": no file at the target
    std::int64_t mtime;
    bool replaced;
  };
  const Case cases[] = {
      {"as listed", listed, "as listed.", kListedTime, true},
      {"as listed, with a fraction", listed, "as listed.", kListedTime, true},
      {"saved with another size", listed, "edited, longer", kListedTime, false},
      {"saved at another time", listed, "as listed.", kListedTime + 5, false},
      {"saved at a time older than the pin's", listed, "as listed.", kListedTime - 300, false},
      {"removed", listed, "", 0, false},
      {"none listed, none there", json(nullptr), "", 0, true},
      {"none listed, made since", json(nullptr), "made since", kListedTime, false},
      {"written by a download of this pin meanwhile", listed, "pin's text", static_cast<std::int64_t>(pin_time), true},
      {"not said: any file as it stands", std::nullopt, "edited, longer", kListedTime + 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's index in the array names its file, so each case has its own target.
    const std::string name = "case " + std::to_string(&c - cases) + ".txt";
    const auto target = folder.path() / name;
    if (!c.on_disk.empty()) {
      folder.write(name, c.on_disk);
      // The fraction case adds 999999999 ns, and it is still expected to be replaced: the time is
      // compared in whole seconds.
      set_mtime(target, c.mtime, c.what.find("fraction") != std::string::npos ? 999999999 : 0);
    }
    const std::size_t fetched_before = gateway_requests();
    // Captures the backend's standard output; a refused case must print only the "Downloading and
    // decrypting file" line.
    CapturedStdout out;
    const auto reply =
        backend.run("download_and_decrypt_file", arguments(pin(name, "pin's text", pin_time), c.local_file));
    if (c.replaced) {
      EXPECT_EQ(reply.text, "null");
      EXPECT_EQ(read_whole_file(target), "pin's text");
    } else {
      EXPECT_EQ(reply.text, "File changed during download, left as saved: \"" + target.string() + "\"");
      EXPECT_EQ(gateway_requests(), fetched_before) << "refused before the blob was fetched";
      EXPECT_EQ(out.text(), "Downloading and decrypting file: " + name + "\n");
      // A case that had no file on disk expects none afterwards, compared as "" against its empty
      // `on_disk`.
      EXPECT_EQ(fs::exists(target) ? read_whole_file(target) : "", c.on_disk);
    }
  }
  // Of the ten cases only "removed" ends with no file at its target, so nine entries means no
  // temporary file was left.
  EXPECT_EQ(names_in(folder.path()).size(), 9u) << "no temporary file left";
  // A `localFile` without `size` is refused while the arguments are checked, with the serde-style
  // message shown.
  EXPECT_EQ(backend.run("download_and_decrypt_file", arguments(pin("x", "x", 1), json{{"modified", 1}})).text,
            "invalid args `localFile` for command `download_and_decrypt_file`: missing field `size`");
}

// The page hands back the entry its listing gave, version and all: a save between the listing and
// the download that keeps the size and the whole second, or puts the time back, is told by it.
TEST_F(DownloadTarget, AnEditThatKeepsSizeAndTimeIsToldByTheListedVersion) {
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "rewritten in place, its time put back" : "as listed");
    const std::string name = edited ? "edited.txt" : "kept.txt";
    // `folder.write` answers the path it wrote.
    const auto target = folder.write(name, "as listed.");
    set_mtime(target, kListedTime);
    // The entry is read before the edit, so the entry handed back describes the file as listed.
    auto entries = read_directory(folder.str());
    ASSERT_TRUE(entries.ok());
    const auto entry = std::find_if(entries.value().begin(), entries.value().end(),
                                    [&](const FileEntry& listed) { return listed.name == name; });
    ASSERT_NE(entry, entries.value().end());
    if (edited) {
      // "user edit!" is also 10 bytes, and its time is put back to kListedTime, so size and
      // seconds match; only the listed entry's version can tell the edit.
      folder.write(name, "user edit!");
      set_mtime(target, kListedTime);
    }
    const std::size_t fetched_before = gateway_requests();
    const auto reply = backend.run("download_and_decrypt_file",
                                   arguments(pin(name, "pin's text", kListedTime + 600), json(to_json(*entry))));
    if (!edited) {
      EXPECT_EQ(reply.text, "null");
      EXPECT_EQ(read_whole_file(target), "pin's text");
      continue;
    }
    EXPECT_EQ(reply.text, "File changed during download, left as saved: \"" + target.string() + "\"");
    EXPECT_EQ(read_whole_file(target), "user edit!");
    EXPECT_EQ(gateway_requests(), fetched_before) << "refused before the blob was fetched";
  }
}

// The other device's clock runs ten minutes ahead, so its pin is "newer" than any save made here
// now; the save made while the download runs stays all the same.
TEST(DownloadWhileSaving, AnEditSavedDuringTheDownloadStaysWhenThePinsTimeLiesAhead) {
  // Ten minutes ahead of this machine's clock, so any local save looks older than the pin.
  const auto ahead = static_cast<std::uint64_t>(std::time(nullptr) + 600);
  for (const bool say_listed : {true, false}) {
    SCOPED_TRACE(say_listed ? "listed state given" : "listed state not given");
    // A fresh fixture each round, so the gateway delay and the folder of one round do not reach
    // the other.
    DeviceFixture device;
    const auto target = device.folder.write("draft.txt", "as listed");
    set_mtime(target, kListedTime);
    // The first gateway request is held for up to 30 s; `release_waits` ends the hold once the
    // user's save is in place.
    Fault slow;
    slow.delay = std::chrono::seconds(30);
    device.service.fail_next(Endpoint::gateway, slow);
    const json listed = {{"modified", kListedTime}, {"size", 9}};
    // `start` runs the command without waiting and answers a log from which the reply is read
    // later.
    const auto log = device.backend.start("download_and_decrypt_file",
                                          device.arguments(device.pin("draft.txt", "from the fast clock", ahead),
                                                           say_listed ? std::optional<json>(listed) : std::nullopt));
    while (device.gateway_requests() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Written only after the gateway request has arrived, so this save falls during the download;
    // the new text is 17 bytes, not 9.
    device.folder.write("draft.txt", "saved by the user");
    device.service.release_waits();
    const auto reply = log->wait_first(std::chrono::seconds(30));
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->text, "File changed during download, left as saved: \"" + target.string() + "\"");
    EXPECT_EQ(read_whole_file(target), "saved by the user");
    // Only the target remains, so the refused download left no temporary file.
    EXPECT_EQ(names_in(device.folder.path()), std::vector<std::string>{"draft.txt"});
  }
}

// While one run's download is under way, a second run lists the folder and uploads every file
// that it lists: it never sees anything of the download.
TEST_F(DownloadTarget, OverlappingRunsNeverListOrUploadADownloadUnderWay) {
  // A token is needed for the uploads of the second run.
  ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  folder.write("mine.txt", "local file");
  // A 3 MiB plaintext stalled after 1 MiB of the gateway body keeps the first download part way
  // through while the second run lists and uploads.
  const std::string large(3 << 20, 'L');
  Fault stall;
  stall.stall_after = std::size_t{1} << 20;
  service.fail_next(Endpoint::gateway, stall);
  const auto first =
      backend.start("download_and_decrypt_file", arguments(pin("large.bin", large, 1700000000), json(nullptr)));
  while (service.stalls() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  // The listing taken during the stall must show only the user's file.
  auto entries = read_directory(folder.str());
  ASSERT_TRUE(entries.ok());
  for (const auto& entry : entries.value()) {
    EXPECT_EQ(entry.name, "mine.txt");
    ASSERT_EQ(backend.run("encrypt_and_upload", {{"filePath", entry.path}}).text, "null");
  }
  // `names_in` reads the raw directory, so seeing only mine.txt means the download's partial file
  // has no name.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"mine.txt"}) << "the download's file has no name";
  // Exactly one upload: the stalled download contributed nothing to upload.
  ASSERT_EQ(service.uploads().size(), 1u);

  service.release_waits();
  // After the release the stalled download runs to its end and its reply arrives.
  const auto reply = first->wait_first(std::chrono::seconds(30));
  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ(reply->text, "null");
  EXPECT_EQ(listed_names(), (std::vector<std::string>{"large.bin", "mine.txt"}));
  // Comparing with == inside EXPECT_TRUE means a mismatch does not print the 3 MiB strings.
  EXPECT_TRUE(read_whole_file(folder.path() / "large.bin") == large);
}

// Where a file system has no unnamed files a named one stands in: never listed, locked while it
// is written, gone when the writer is, and named within the limit at a character boundary.
TEST_F(DownloadTarget, ANamedTemporaryFileIsNeverListedAndGoesWithItsWriter) {
  std::string long_name;
  while (long_name.size() < 250) long_name += "\xE2\x82\xAC";  // 252 bytes: the name must be cut
  for (const std::string& name : {std::string("notes.txt"), long_name}) {
    folder.write(name, "old");
    // TemporaryFile::named asks for a named temporary even where an unnamed one would be
    // available.
    auto writer = AtomicFileWriter::create((folder.path() / name).string(), TemporaryFile::named);
    ASSERT_TRUE(writer.ok()) << writer.error();
    const std::string partial = "partial plaintext";
    ASSERT_TRUE(writer.value().write({reinterpret_cast<const std::uint8_t*>(partial.data()), partial.size()}).ok());
    const auto on_disk = names_in(folder.path());
    ASSERT_EQ(on_disk.size(), 2u);
    // Of the two entries on disk, the one that is not the target is the temporary.
    const std::string& temporary = on_disk[0] == name ? on_disk[1] : on_disk[0];
    // `to_valid_utf8` leaving the name unchanged shows that any cut in it fell between whole
    // characters.
    EXPECT_EQ(to_valid_utf8(temporary), temporary);
    EXPECT_EQ(listed_names(), std::vector<std::string>{name}) << temporary;
    // Discarding removes the temporary and leaves the old file as it was.
    writer.value().discard();
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{name});

    auto committed = AtomicFileWriter::create((folder.path() / name).string(), TemporaryFile::named);
    ASSERT_TRUE(committed.ok());
    ASSERT_TRUE(committed.value().write({reinterpret_cast<const std::uint8_t*>(partial.data()), partial.size()}).ok());
    // Commit replaces the target with the written bytes and sets its time to kListedTime.
    ASSERT_TRUE(committed.value().commit(kListedTime).ok());
    EXPECT_EQ(read_whole_file(folder.path() / name), partial);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{name});
    fs::remove(folder.path() / name);
  }
  // A leftover of an earlier run, too fresh to be judged abandoned, is hidden and kept.
  folder.write(".notes.txt.orvessa-0a1b2c3d4e5f", "partial");
  // The leftover's leading dot and orvessa suffix keep it out of the listing.
  EXPECT_TRUE(listed_names().empty());
  // The leftover is still on disk, so nothing removed it.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{".notes.txt.orvessa-0a1b2c3d4e5f"});
}

// Quitting removes the named temporary files of the downloads still under way, and only those.
TEST_F(DownloadTarget, QuittingRemovesTheNamedFilesOfDownloadsUnderWay) {
  const std::string bytes = "plaintext";
  const std::span<const std::uint8_t> written(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  // A registry of named temporaries; writers given it are removed together by `remove_all`, and
  // committed ones are no longer among them.
  NamedTemporaries named;
  auto done = AtomicFileWriter::create((folder.path() / "done.txt").string(), TemporaryFile::named, &named);
  ASSERT_TRUE(done.ok());
  ASSERT_TRUE(done.value().write(written).ok());
  ASSERT_TRUE(done.value().commit(kListedTime).ok());
  auto under_way = AtomicFileWriter::create((folder.path() / "under way.txt").string(), TemporaryFile::named, &named);
  ASSERT_TRUE(under_way.ok());
  ASSERT_TRUE(under_way.value().write(written).ok());
  ASSERT_EQ(names_in(folder.path()).size(), 2u);

  named.remove_all();
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"done.txt"});
  EXPECT_EQ(read_whole_file(folder.path() / "done.txt"), bytes);
  // The writer's temporary file is gone, so its commit fails and creates nothing.
  EXPECT_FALSE(under_way.value().commit(kListedTime).ok());
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"done.txt"});
  const auto refused = AtomicFileWriter::create((folder.path() / "late.txt").string(), TemporaryFile::named, &named);
  ASSERT_FALSE(refused.ok());
  // After `remove_all` the registry refuses new writers with ECANCELED, errno 125 on Linux.
  EXPECT_EQ(refused.error(), "Operation canceled (os error 125)");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"done.txt"});
}

TEST_F(DownloadTarget, AReplacedFileKeepsItsAclAndExtendedAttributes) {
  const auto target = folder.write("shared.txt", "old");
  set_mtime(target, kListedTime);
  // The value "scanner" is 7 bytes; file systems without user.* attributes skip the test.
  if (::setxattr(target.c_str(), "user.origin", "scanner", 7, 0) != 0) GTEST_SKIP() << "no user.* attributes here";
  // `echo ok` gives output after setfacl, and getfacl must then show the named user entry; without
  // both tools, or without ACL support, the test is skipped.
  if (output_of("setfacl -m u:1234:rw-,g::r--,o::--- '" + target.string() + "'; echo ok").empty() ||
      output_of("getfacl -c '" + target.string() + "'").find("user:1234:rw-") == std::string::npos) {
    GTEST_SKIP() << "no ACLs here (or no setfacl)";
  }
  const std::string acl_before = output_of("getfacl -c '" + target.string() + "'");
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);
  ASSERT_EQ(before.st_mode & 07777, 0660u) << "the group bits show the ACL's mask";

  // With no `localFile` given, the download replaces the file as it stands.
  ASSERT_EQ(
      backend.run("download_and_decrypt_file", arguments(pin("shared.txt", "new text", 1700000000), std::nullopt)).text,
      "null");
  EXPECT_EQ(read_whole_file(target), "new text");
  // The whole ACL text, mask included, must match its form before the download.
  EXPECT_EQ(output_of("getfacl -c '" + target.string() + "'"), acl_before);
  char origin[16] = {};
  // getxattr answers the value's length, 7 for "scanner".
  EXPECT_EQ(::getxattr(target.c_str(), "user.origin", origin, sizeof origin), 7);
  EXPECT_STREQ(origin, "scanner");
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  // Mode bits, including the group bits that show the mask, must also come through.
  EXPECT_EQ(after.st_mode & 07777, 0660u);

  // In a folder whose default ACL opens new files to user 1234, a file kept without an ACL stays so.
  ASSERT_FALSE(output_of("setfacl -d -m u:1234:rwx '" + folder.str() + "'; echo ok").empty());
  // This file is created under the folder's new default ACL, which gives it an entry for user
  // 1234.
  const auto plain = folder.write("plain.txt", "old");
  // `setfacl -b` strips that ACL, so this file keeps only plain mode bits, set to 0640 next.
  ASSERT_FALSE(output_of("setfacl -b '" + plain.string() + "'; echo ok").empty());
  ::chmod(plain.c_str(), 0640);
  set_mtime(plain, kListedTime);
  ASSERT_EQ(backend.run("download_and_decrypt_file", arguments(pin("plain.txt", "new", 1700000000), std::nullopt)).text,
            "null");
  // The replaced file must not pick up the folder's default entry for user 1234; it keeps the
  // state of the file it replaced.
  EXPECT_EQ(output_of("getfacl -c '" + plain.string() + "'").find("user:1234"), std::string::npos);
  ASSERT_EQ(::stat(plain.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace orvessa
