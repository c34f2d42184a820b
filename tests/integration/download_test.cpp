// download_and_decrypt_file through dispatch_command against the fake service.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backend/blob.h"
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
using testing::Transport;

// The key every Download test holds from SetUp; its 32-byte length is the one the backend accepts,
// since a 16-byte key later fails with "Invalid Length".
const Bytes kKey(32, 0x42);
const std::string kKeyHex(64, '4');  // 0x44 bytes: another key

// Seals `plaintext` under `key` and gives the blob as a std::string, so it can be handed to the
// fake service as pinned content. A failed seal is reported through EXPECT_TRUE rather than
// stopping the test.
std::string sealed(const std::string& plaintext, const Bytes& key = kKey) {
  auto blob = seal_blob(key, Bytes(plaintext.begin(), plaintext.end()));
  EXPECT_TRUE(blob.ok());
  return {blob.value().begin(), blob.value().end()};
}

// The mode a plain create gives a new file here: 0666 shaped by the umask.
mode_t new_file_mode(const fs::path& folder) {
  // O_EXCL makes sure the probe is a fresh create and not an old file with its own mode. The probe
  // is unlinked again so that later checks of the folder's names do not see it.
  const auto probe = (folder / ".mode-probe").string();
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  struct stat status {};
  ::fstat(fd, &status);
  ::close(fd);
  ::unlink(probe.c_str());
  // Masking with 07777 drops the file-type bits from st_mode, leaving only the permission, setuid,
  // setgid and sticky bits the tests compare.
  return status.st_mode & 07777;
}

// Dates a file before the pins of these tests, as a file that a sync plans to replace is.
void make_older_than_the_pin(const fs::path& path) {
  // times[0] sets the access time to now; times[1] sets the modification time to 1600000000
  // seconds, which is below the 1688751199 the pins carry, so the file counts as older than the
  // pin.
  const struct timespec times[2] = {{0, UTIME_NOW}, {1600000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gives a zeroed struct when stat fails, after recording the failure with the path, so callers can
// read fields without checking.
struct stat status_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// Each test gets its own fake service, a runner bound to that service's endpoints, and an empty
// temporary folder. `service` must stay declared before `backend`, because members are built in
// declaration order and `backend` reads `service.endpoints()`.
class Download : public ::testing::Test {
 protected:
  FakePinningService service;
  CommandRunner backend{service.endpoints()};
  TempFolder folder;

  // Without a held key the command stops with "Encryption key not set" before any request, as
  // DownloadWithoutKey shows.
  void SetUp() override { give_key(kKey); }

  void give_key(const Bytes& key) {
    // The held key is written under the lock that guards it, so a command already running on
    // another thread never sees a half-written key.
    std::lock_guard<std::mutex> hold(backend.state().encryption_key_lock);
    backend.state().encryption_key = key;
  }

  CallReply download(const json& file, const std::string& folder_path) {
    // The command takes the file description under "file" and the destination under "folderPath";
    // a successful reply carries the text "null".
    return backend.run("download_and_decrypt_file", {{"file", file}, {"folderPath", folder_path}});
  }
  // Registers `blob` with the fake service and builds the file description the command expects.
  // The default `modified` of 1688751199 is the value the tests later read back as the written
  // file's modification time.
  json pin(const std::string& name, const std::string& blob, std::uint64_t modified = 1688751199) {
    return {{"name", name}, {"cid", service.add_pin(name, "2023-07-07T17:33:19.774Z", blob)}, {"modified", modified}};
  }
};

TEST_F(Download, WritesThePlaintextUnderThePinsNameWithThePinsTime) {
  const std::string contents = "hello, folder";
  const auto file = pin("greeting.txt", sealed(contents));
  CapturedStdout out;
  const auto reply = download(file, folder.str());
  ASSERT_FALSE(reply.is_error) << reply.text;
  EXPECT_EQ(reply.text, "null");
  const auto target = folder.path() / "greeting.txt";
  // The blob is 28 bytes longer than the plaintext. For "hello, folder" (13 bytes) the log reads
  // 41 bytes downloaded and 13 decrypted, and the path is printed in double quotes.
  EXPECT_EQ(out.text(), "Downloading and decrypting file: greeting.txt\nDownloaded encrypted data: " +
                            std::to_string(contents.size() + 28) + " bytes\nDecrypted file: " +
                            std::to_string(contents.size()) + " bytes\nFile written to: \"" + target.string() + "\"\n");
  EXPECT_EQ(read_whole_file(target), contents);
  const auto status = status_of(target);
  EXPECT_EQ(status.st_mtim.tv_sec, 1688751199) << "the file keeps the pin's time: no upload back next sync";
  // The new file must get exactly the mode a plain create gives in this folder under the current
  // umask, with no bits added or dropped.
  EXPECT_EQ(status.st_mode & 07777, new_file_mode(folder.path()));
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"greeting.txt"}) << "no temporary file left";
}

TEST_F(Download, ReplacesAnExistingFileWholeKeepingItsPermissions) {
  // 0444 is included so the test also covers replacing a file its owner cannot write to.
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}, mode_t{0444}}) {
    // The old text is much longer than the new one, so a write that kept the old length would
    // leave a tail behind "short".
    const auto target = folder.write("report.txt", "a much longer old text that must vanish entirely");
    ::chmod(target.c_str(), mode);
    // Without this the file would be newer than the pin, and a sync would treat it as a local
    // change rather than a file to replace.
    make_older_than_the_pin(target);
    const auto file = pin("report.txt", sealed("short"));
    // The trailing slash checks that a folder path ending in a separator still yields the same
    // target path.
    ASSERT_EQ(download(file, folder.str() + "/").text, "null");
    EXPECT_EQ(read_whole_file(target), "short");
    // Streaming std::oct prints the mode in octal when the check fails.
    EXPECT_EQ(status_of(target).st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(status_of(target).st_mtim.tv_sec, 1688751199);
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"report.txt"});
    ::chmod(target.c_str(), 0600);
  }
}

TEST_F(Download, ReplacesAnExistingFileKeepingItsOwnerAndGroupWhereItMay) {
  const auto target = folder.write("owned.txt", "old");
  // Only root may give a file to another user and group, so root tests with arbitrary ids 4321 and
  // 5432. Other users chown to their own ids, which still checks that the replacement keeps them.
  const uid_t owner = ::geteuid() == 0 ? 4321 : ::geteuid();
  const gid_t group = ::geteuid() == 0 ? 5432 : ::getegid();
  ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
  ::chmod(target.c_str(), 0640);
  make_older_than_the_pin(target);
  ASSERT_EQ(download(pin("owned.txt", sealed("new")), folder.str()).text, "null");
  const auto status = status_of(target);
  EXPECT_EQ(status.st_uid, owner);
  EXPECT_EQ(status.st_gid, group);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(read_whole_file(target), "new");
}

// Starts a download whose answer waits, runs `save` once the request is at the gateway, then
// lets the answer go; gives the download's reply.
CallReply download_while_saving(const fs::path& folder, const std::string& name, const std::function<void()>& save) {
  // Uses its own service and runner rather than the fixture's, so the delay fault and its request
  // log start empty for each call.
  FakePinningService service;
  CommandRunner backend(service.endpoints());
  {
    std::lock_guard<std::mutex> hold(backend.state().encryption_key_lock);
    backend.state().encryption_key = kKey;
  }
  const json file = {{"name", name},
                     {"cid", service.add_pin(name, "2023-07-07T17:33:19.774Z", sealed("from the pin"))},
                     {"modified", 1688751199}};
  // The 30-second delay is held until `release_waits`, so the download stays stuck at the gateway
  // for as long as `save` takes.
  Fault slow;
  slow.delay = std::chrono::seconds(30);
  service.fail_next(Endpoint::gateway, slow);
  const auto log = backend.start("download_and_decrypt_file", {{"file", file}, {"folderPath", folder.string()}});
  while (service.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // `save` runs after the gateway has the request but before any answer arrives, so any change it
  // makes lands between the download's start and its write.
  save();
  service.release_waits();
  // If no reply comes within 30 seconds, it becomes an error reply with the text "no answer", so a
  // hung download fails the test instead of blocking it.
  const auto reply = log->wait_first(std::chrono::seconds(30));
  return reply.value_or(CallReply{true, "no answer"});
}

TEST_F(Download, NeverReplacesAFileSavedWhileItWasDownloaded) {
  struct Case {
    std::string name;
    bool existed;
  };
  // One case where the target existed and was edited during the download, and one where a file was
  // created at a name that was free when the download began.
  for (const Case& c : {Case{"edited.txt", true}, Case{"created.txt", false}}) {
    const auto target = folder.path() / c.name;
    // Only the existing file is dated older than the pin, so it counts as a file the sync planned
    // to replace.
    if (c.existed) make_older_than_the_pin(folder.write(c.name, "as planned"));
    CapturedStdout out;
    const auto reply = download_while_saving(folder.path(), c.name, [&] { folder.write(c.name, "saved by the user"); });
    EXPECT_TRUE(reply.is_error) << c.name;
    // The reply is an error that names the path, and the file keeps the user's contents.
    EXPECT_EQ(reply.text, "File changed during download, left as saved: \"" + target.string() + "\"");
    EXPECT_EQ(read_whole_file(target), "saved by the user");
    EXPECT_EQ(out.text().find("File written to"), std::string::npos) << out.text();
  }
  // Checked once after both cases, so any temporary file left by either download would show up
  // here.
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"created.txt", "edited.txt"}))
      << "no temporary file left";
}

// The same delayed path as above with a `save` that does nothing, so the delay and release alone
// do not make the download refuse.
TEST_F(Download, ReplacesAFileThatStayedAsPlannedDuringTheDownload) {
  const auto target = folder.write("same.txt", "as planned");
  make_older_than_the_pin(target);
  const auto reply = download_while_saving(folder.path(), "same.txt", [] {});
  EXPECT_EQ(reply.text, "null");
  EXPECT_EQ(read_whole_file(target), "from the pin");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"same.txt"});
}

TEST_F(Download, KeepsATimeBefore1970) {
  // 18446744073709551615 is the largest 64-bit unsigned value. Its bits, read as a signed 64-bit
  // number, are -1, which is the modification time the written file must get.
  const auto file = pin("old.txt", sealed("x"), 18446744073709551615ull);
  ASSERT_EQ(download(file, folder.str()).text, "null");
  EXPECT_EQ(status_of(folder.path() / "old.txt").st_mtim.tv_sec, -1);
}

TEST_F(Download, WritesEveryNameDirectlyInsideTheFolderUnderItsLastComponent) {
  struct Case {
    std::string pinned;
    std::string written;
  };
  // Each pinned name keeps only its last component: leading folders, an absolute root, ".." steps,
  // a trailing "/" and a trailing "/." all fall away. Quotes and a newline stay in the name.
  const Case cases[] = {
      {"docs/sub/report.txt", "report.txt"},
      {"/etc/evil.txt", "evil.txt"},
      {"../../escape.txt", "escape.txt"},
      {"trailing/", "trailing"},
      {"dot/.", "dot"},
      {"say \"hi\"\n.txt", "say \"hi\"\n.txt"},
  };
  for (const auto& c : cases) {
    // A fresh folder for each case, so that names_in sees only the file this case wrote.
    TempFolder inside;
    CapturedStdout out;
    // Each blob seals its own pinned name, so reading the file back shows that the right pin
    // landed under the expected name.
    ASSERT_EQ(download(pin(c.pinned, sealed(c.pinned)), inside.str()).text, "null") << c.pinned;
    EXPECT_EQ(names_in(inside.path()), std::vector<std::string>{c.written}) << c.pinned;
    EXPECT_EQ(read_whole_file(inside.path() / c.written), c.pinned);
    if (c.pinned.find('"') != std::string::npos) {
      // In the log, the quotes and newline of the name are escaped inside the quoted path, as \"
      // and \n.
      EXPECT_NE(out.text().find("File written to: \"" + inside.str() + "/say \\\"hi\\\"\\n.txt\"\n"), std::string::npos)
          << out.text();
    }
  }
}

TEST_F(Download, RefusesANameWithoutALastComponentAndWritesNothing) {
  // Names that end in nothing, ".", or ".." leave no last component, and each of these is refused.
  for (const std::string name : {"", ".", "..", "a/..", "/", "//", "./"}) {
    CapturedStdout out;
    const auto reply = download(pin(name, sealed("data")), folder.str());
    EXPECT_TRUE(reply.is_error) << name;
    EXPECT_EQ(reply.text.rfind("Invalid file name: ", 0), 0u) << reply.text;
    // The name is checked only after the blob has been fetched and decrypted: "data" is 4 bytes.
    // Nothing is written.
    EXPECT_NE(out.text().find("Decrypted file: 4 bytes\n"), std::string::npos);
    EXPECT_EQ(out.text().find("File written"), std::string::npos);
  }
  EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST_F(Download, LeavesTheOldFileUntouchedWhenTheBlobDoesNotOpen) {
  const auto target = folder.write("keep.txt", "precious");
  const std::string good = sealed("new contents");
  std::string damaged = good;
  // Flipping a single bit at byte 15 must be enough to make decryption fail.
  damaged[15] = static_cast<char>(damaged[15] ^ 1);
  struct Case {
    std::string blob;
    std::string error;
  };
  // Shows how the blob is laid out. The cases are a wrong key, a flipped bit, 27 bytes (one short
  // of the 28 an empty plaintext needs), a 12-byte blob that is all nonce, 11 bytes (shorter than
  // the nonce) and an empty blob.
  const Case cases[] = {
      {sealed("new contents", Bytes(32, 0x01)), "Failed to decrypt: authenticated encryption failed"},
      {damaged, "Failed to decrypt: authenticated encryption failed"},
      {good.substr(0, 27), "Failed to decrypt: authenticated encryption failed"},
      {good.substr(0, 12), "Failed to decrypt: authenticated encryption failed"},
      {good.substr(0, 11), "Encrypted data is too short to contain nonce"},
      {"", "Encrypted data is too short to contain nonce"},
  };
  for (const auto& c : cases) {
    CapturedStdout out;
    const auto reply = download(pin("keep.txt", c.blob), folder.str());
    EXPECT_TRUE(reply.is_error);
    EXPECT_EQ(reply.text, c.error);
    // The log ends after the download line in every case, so no "Decrypted file" line and no write
    // follow a failed open.
    EXPECT_EQ(out.text(), "Downloading and decrypting file: keep.txt\nDownloaded encrypted data: " +
                              std::to_string(c.blob.size()) + " bytes\n");
  }
  // A 16-byte key is refused with "Invalid Length" before it is used on a blob that would
  // otherwise decrypt.
  give_key(Bytes(16, 1));
  EXPECT_EQ(download(pin("keep.txt", good), folder.str()).text, "Invalid Length");
  // Checked after all the failures above, which all aimed at the same name, so none of them
  // touched the existing file.
  EXPECT_EQ(read_whole_file(target), "precious");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"keep.txt"});
}

TEST_F(Download, AFailedWriteLeavesNoTemporaryFileAndTheTargetAsItWas) {
  // The target name is already taken by a directory that holds a file, so the final write into
  // that path must fail.
  fs::create_directory(folder.path() / "taken");
  folder.write("taken/inner.txt", "inside");
  const auto reply = download(pin("taken", sealed("file contents")), folder.str());
  EXPECT_TRUE(reply.is_error);
  // OS errors come back as their text followed by "(os error N)"; 21 is EISDIR.
  EXPECT_EQ(reply.text, "Is a directory (os error 21)");
  // Only the directory remains: no temporary file was left next to it.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"taken"});
  EXPECT_EQ(read_whole_file(folder.path() / "taken" / "inner.txt"), "inside");

  struct Case {
    std::string folder_path;
    std::string error;
  };
  // A missing folder gives ENOENT (2); a folder path that names a regular file gives ENOTDIR (20).
  const Case cases[] = {
      {folder.str() + "/missing", "No such file or directory (os error 2)"},
      {folder.str() + "/taken/inner.txt", "Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    CapturedStdout out;
    const auto failed = download(pin("x.txt", sealed("x")), c.folder_path);
    EXPECT_TRUE(failed.is_error);
    EXPECT_EQ(failed.text, c.error) << c.folder_path;
    // Even when the folder is unusable, the blob is fetched and decrypted before the write fails.
    EXPECT_NE(out.text().find("Decrypted file: 1 bytes\n"), std::string::npos) << "fetched and opened first";
  }
}

TEST_F(Download, AnEmptyFolderPathWritesTheBareNameInTheWorkingFolder) {
  const fs::path working = fs::current_path();
  // Moves into the temporary folder so that the bare name resolves inside it.
  fs::current_path(folder.path());
  CapturedStdout out;
  const auto reply = download(pin("notes/today.txt", sealed("written here")), "");
  // The working folder is put back before any ASSERT, so a failing check cannot leave later tests
  // in the temporary folder.
  fs::current_path(working);
  ASSERT_EQ(reply.text, "null");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"today.txt"});
  EXPECT_EQ(read_whole_file(folder.path() / "today.txt"), "written here");
  // With an empty folder path, the printed path is the bare last component with no folder in front
  // of it.
  EXPECT_NE(out.text().find("File written to: \"today.txt\"\n"), std::string::npos) << out.text();
}

TEST_F(Download, AnEmptyPlaintextWritesAnEmptyFile) {
  CapturedStdout out;
  ASSERT_EQ(download(pin("empty", sealed("")), folder.str()).text, "null");
  // An empty plaintext still gives a 28-byte blob, which decrypts to 0 bytes.
  EXPECT_NE(out.text().find("Downloaded encrypted data: 28 bytes\nDecrypted file: 0 bytes\n"), std::string::npos);
  EXPECT_EQ(fs::file_size(folder.path() / "empty"), 0u);
}

TEST_F(Download, AnswersTheGatewaysErrorTexts) {
  const auto file = pin("a.txt", sealed("gateway bytes"));
  Fault cut;
  cut.cut_short = true;
  struct Case {
    Fault fault;
    std::string error;
  };
  // A 404 reply's body becomes the error text after the gateway prefix; a 504 with an empty body
  // leaves that prefix with nothing after it; a body cut short gives the transfer's own error
  // text, with no prefix.
  const Case cases[] = {
      {Fault{404, "no such content", "text/plain"}, "Failed to download from Pinata gateway: no such content"},
      {Fault{504, ""}, "Failed to download from Pinata gateway: "},
      {cut, "transfer closed with 16 bytes remaining to read"},
  };
  for (const auto& c : cases) {
    // Each fault applies only to the next gateway request, so it is set again before every
    // download.
    service.fail_next(Endpoint::gateway, c.fault);
    const auto reply = download(file, folder.str());
    EXPECT_TRUE(reply.is_error);
    EXPECT_EQ(reply.text, c.error);
  }
  // A cid the fake service was never given is answered with "Not Found".
  const json unknown = {{"name", "ghost"}, {"cid", "QmUnknown"}, {"modified", 0}};
  EXPECT_EQ(download(unknown, folder.str()).text, "Failed to download from Pinata gateway: Not Found");
  // None of the failed downloads left a file or a temporary file behind.
  EXPECT_TRUE(names_in(folder.path()).empty());
}

TEST_F(Download, TakesABodyWithoutAnnouncedLength) {
  std::string contents(250000, '\0');
  // A non-repeating byte pattern that includes zero bytes, so a truncated or reordered body would
  // not match.
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i % 253);
  const auto file = pin("chunked.bin", sealed(contents));
  Fault chunked;
  chunked.chunked = true;
  // The body arrives in chunks with no announced length, so the download has to read until the
  // body ends.
  service.fail_next(Endpoint::gateway, chunked);
  ASSERT_EQ(download(file, folder.str()).text, "null");
  EXPECT_EQ(read_whole_file(folder.path() / "chunked.bin"), contents);
}

TEST_F(Download, TakesTheFileAsAnArrayOfItsThreeValuesToo) {
  const auto file = pin("array.txt", sealed("from an array"));
  // The file description may also be a three-element array in the order name, cid, modified.
  ASSERT_EQ(download(json::array({file["name"], file["cid"], file["modified"]}), folder.str()).text, "null");
  EXPECT_EQ(read_whole_file(folder.path() / "array.txt"), "from an array");
  // An empty array is refused when the arguments are read, with a text that names the argument and
  // the command.
  EXPECT_EQ(download(json::array(), folder.str()).text,
            "invalid args `file` for command `download_and_decrypt_file`: invalid length 0, expected struct "
            "PinataFile with 3 elements");
}

// Uses no fixture, so no key is ever held.
TEST(DownloadWithoutKey, FailsBeforeAnyRequest) {
  FakePinningService service;
  CommandRunner backend(service.endpoints());
  TempFolder folder;
  CapturedStdout out;
  const auto reply =
      backend.run("download_and_decrypt_file",
                  {{"file", {{"name", "a"}, {"cid", "QmX"}, {"modified", 1}}}, {"folderPath", folder.str()}});
  EXPECT_EQ(reply.text, "Encryption key not set");
  // Only the first log line is printed, and the service sees no request at all: the key is checked
  // before the fetch.
  EXPECT_EQ(out.text(), "Downloading and decrypting file: a\n");
  EXPECT_TRUE(service.requests().empty());
}

TEST(DownloadRoundTrip, UploadListAndDownloadOverEitherTransport) {
  // The same round trip runs over plain HTTP and over HTTPS.
  for (const Transport transport : {Transport::http, Transport::https}) {
    FakePinningService service(transport);
    CommandRunner backend(service.endpoints());
    TempFolder source;
    TempFolder target;
    std::string contents(300000, '\0');
    // 300000 bytes of the pattern i*7 mod 251, so a lost or reordered stretch would be detected.
    for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 7 % 251);
    const auto path = source.write("data.bin", contents);

    // The token is needed for the upload and the listing; the later checks show the gateway
    // download is sent without one.
    ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
    ASSERT_EQ(backend.run("encrypt_and_upload", {{"filePath", path.string()}}).text, "null");
    const auto listed = backend.run("list_pinata_files");
    ASSERT_FALSE(listed.is_error) << listed.text;
    const auto files = json::parse(listed.text);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_EQ(backend.run("download_and_decrypt_file", {{"file", files[0]}, {"folderPath", target.str()}}).text,
              "null");
    EXPECT_EQ(read_whole_file(target.path() / "data.bin"), contents);
    // The written file's time must equal the `modified` value the listing reported for the upload.
    EXPECT_EQ(static_cast<std::uint64_t>(status_of(target.path() / "data.bin").st_mtim.tv_sec),
              files[0]["modified"].get<std::uint64_t>());
    for (const auto& request : service.requests()) {
      if (request.endpoint == Endpoint::gateway) {
        // Gateway requests must carry no authorization header.
        EXPECT_FALSE(request.authorization.has_value());
      }
    }
  }
}

}  // namespace
}  // namespace orvessa
