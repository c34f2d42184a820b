// Transfers that stream: a file larger than the command's process may hold, bodies that stall,
// never end, break off or fail their tag, and a file that changes while it is uploaded.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "backend/blob.h"
#include "support/captured_stdout.h"
#include "support/command_runner.h"
#include "support/fake_pinning_service.h"
#include "support/temp_folder.h"

extern char** environ;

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

// The hex key and the raw key must match: 64 '4' digits give 32 bytes of 0x44. Blobs sealed here
// with kKey then open in the spawned command, and the reverse.
const std::string kKeyHex(64, '4');
const Bytes kKey(32, 0x44);
constexpr std::size_t kMiB = std::size_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;  // the sanitizers' own memory makes an address-space cap meaningless
#else
constexpr bool kSanitized = false;
#endif

// A file of `size` bytes of a pattern that repeats only every 251 MiB-ish, written in pieces.
void write_pattern_file(const fs::path& path, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> piece(kMiB);
  // The last piece is written only up to `size - done` bytes, so the file is exactly `size` bytes
  // even when `size` is not a whole number of MiB.
  for (std::size_t done = 0; done < size; done += piece.size()) {
    // Each byte depends on its absolute offset (done + i), so a chunk written to the wrong place
    // changes the file's contents.
    for (std::size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<char>(((done + i) * 2654435761u) >> 11);
    out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), size - done)));
  }
}

bool same_contents(const fs::path& a, const fs::path& b) {
  // Sizes are compared first. Then both files are read in 1 MiB chunks; comparing gcount catches
  // one stream ending before the other.
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  std::vector<char> x(kMiB), y(kMiB);
  while (left && right) {
    left.read(x.data(), static_cast<std::streamsize>(x.size()));
    right.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (left.gcount() != right.gcount() || !std::equal(x.begin(), x.begin() + left.gcount(), y.begin())) return false;
  }
  return true;
}

std::string sealed(const std::string& plaintext) {
  auto blob = seal_blob(kKey, Bytes(plaintext.begin(), plaintext.end()));
  // A failed seal is recorded, but value() is still read, so callers should not go on trusting the
  // result after such a failure.
  EXPECT_TRUE(blob.ok());
  return {blob.value().begin(), blob.value().end()};
}

// Caps in MiB, passed to the capped command as text. file_size_mib stays 0 when a test gives only
// the address-space cap.
struct Capped {
  std::size_t address_space_mib;
  std::size_t file_size_mib = 0;
};

// Runs one command in a child process under the caps; gives its reply line, and its peak resident
// memory in KiB through `peak_kib` when given.
std::string run_capped(const FakePinningService& service, const TempFolder& scratch, Capped caps,
                       const std::string& command, const json& arguments, long* peak_kib = nullptr) {
  const auto endpoints = service.endpoints();
  // Positional arguments in the order ORVESSA_CAPPED_COMMAND reads them: the two bases, token,
  // key, both caps, "60", the command name and its JSON arguments.
  const std::vector<std::string> arguments_text = {ORVESSA_CAPPED_COMMAND,
                                                   endpoints.api_base,
                                                   endpoints.gateway_base,
                                                   service.token(),
                                                   kKeyHex,
                                                   std::to_string(caps.address_space_mib),
                                                   std::to_string(caps.file_size_mib),
                                                   "60",
                                                   command,
                                                   arguments.dump()};
  std::vector<char*> argv;
  // posix_spawn takes char*, hence the const_cast. The strings stay alive because arguments_text
  // lives until the function returns.
  for (const auto& argument : arguments_text) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The command's stderr goes to "reply" and its stdout to "printed": the reply line is read from
  // the first file, and the peak-memory report from the second.
  const std::string report = scratch.str() + "/reply";
  const std::string printed = scratch.str() + "/printed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // One malloc arena per thread would reserve address space that the command never uses.
  std::vector<char*> environment = {const_cast<char*>("MALLOC_ARENA_MAX=1"), nullptr};
  pid_t pid = 0;
  // posix_spawn, unlike posix_spawnp, does no PATH search, so argv[0] must be a usable path. The
  // child's environment is only the one variable above.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return "spawn failed";
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::string reply = read_whole_file(report);
  // One trailing newline is dropped so tests compare the bare reply line.
  if (!reply.empty() && reply.back() == '\n') reply.pop_back();
  // If the child did not exit normally, the signal number is appended so the mismatch message
  // shows how the command ended.
  if (!WIFEXITED(status)) reply += " (ended by signal " + std::to_string(WTERMSIG(status)) + ")";
  if (peak_kib != nullptr) {
    const std::string lines = read_whole_file(printed);
    const std::string mark = "peak resident memory: ";
    // rfind takes the last report if the line was printed more than once. -1 marks a missing
    // report, so the callers' EXPECT_GT(peak_kib, 0) fails.
    const auto at = lines.rfind(mark);
    *peak_kib = at == std::string::npos ? -1 : std::stol(lines.substr(at + mark.size()));
  }
  return reply;
}

json listed(const testing::StoredPin& pin, std::uint64_t modified) {
  // Builds the file entry that download_and_decrypt_file takes; a pin with no name gives an empty
  // name.
  return {{"name", pin.name.value_or("")}, {"cid", pin.cid}, {"modified", modified}};
}

TEST(StreamingTransfer, AFileLargerThanTheProcessMayHoldGoesUpAndDownByteIdentical) {
  if (kSanitized) GTEST_SKIP() << "address-space caps do not fit the sanitizers";
  FakePinningService service;
  TempFolder source, target, scratch;
  const auto path = source.path() / "disk.img";
  // A 320 MiB file under a 160 MiB address-space cap cannot be held whole, so both
  // encrypt_and_upload and the download must stream.
  write_pattern_file(path, 320 * kMiB);
  const Capped caps{160};

  // "value: null" is the reply line of a command that succeeded with no value.
  EXPECT_EQ(run_capped(service, scratch, caps, "encrypt_and_upload", {{"filePath", path.string()}}), "value: null");
  const auto pins = service.pins();
  ASSERT_EQ(pins.size(), 1u);
  // The stored blob must be exactly the plaintext plus kBlobOverhead, which also shows the whole
  // file went up.
  EXPECT_EQ(pins[0].blob->size(), 320 * kMiB + kBlobOverhead);
  EXPECT_EQ(run_capped(service, scratch, caps, "download_and_decrypt_file",
                       {{"file", listed(pins[0], 1700000000)}, {"folderPath", target.str()}}),
            "value: null");
  EXPECT_TRUE(same_contents(path, target.path() / "disk.img"));
  EXPECT_EQ(names_in(target.path()), std::vector<std::string>{"disk.img"});
}

TEST(StreamingTransfer, AnEndlessBodyHoldsNoMemoryAndEndsWithTheDisksErrorLeavingNothing) {
  if (kSanitized) GTEST_SKIP() << "address-space caps do not fit the sanitizers";
  FakePinningService service;
  TempFolder folder, scratch;
  const auto old_file = folder.write("movie.mkv", "the old file");
  // Sets the old file's modification time back to a fixed value; UTIME_NOW makes the access time
  // the current time.
  const struct timespec times[2] = {{0, UTIME_NOW}, {1600000000, 0}};
  ::utimensat(AT_FDCWD, old_file.c_str(), times, 0);
  // The pin's real blob is a sealed "x", but the endless fault replaces the gateway body with one
  // that never ends.
  const std::string cid = service.add_pin("movie.mkv", "2023-07-07T17:33:19.774Z", sealed("x"));
  Fault endless;
  endless.endless = true;
  service.fail_next(Endpoint::gateway, endless);
  const json file = {{"name", "movie.mkv"}, {"cid", cid}, {"modified", 1688751199}};
  // The 48 MiB file-size cap makes writing past it fail with EFBIG, error 27 on Linux; the reply
  // carries that OS error text.
  EXPECT_EQ(run_capped(service, scratch, Capped{160, 48}, "download_and_decrypt_file",
                       {{"file", file}, {"folderPath", folder.str()}}),
            "error: File too large (os error 27)");
  EXPECT_EQ(read_whole_file(old_file), "the old file");
  // The old file's contents are checked above; here only data.bin may remain, so the partial
  // download was removed.
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"movie.mkv"}) << "no temporary file left";
}

TEST(StreamingTransfer, AnEndlessSuccessAnswerToAnUploadEndsWithSuccessInBoundedMemory) {
  if (kSanitized) GTEST_SKIP() << "address-space caps do not fit the sanitizers";
  FakePinningService service;
  TempFolder folder, scratch;
  // A 100 KiB file keeps the upload itself small, so any large peak would come from reading the
  // endless answer.
  const auto path = folder.write("notes.txt", std::string(100 * 1024, 'n'));
  Fault endless;
  endless.endless = true;
  service.fail_next(Endpoint::upload, endless);
  long peak_kib = -1;
  EXPECT_EQ(run_capped(service, scratch, Capped{160}, "encrypt_and_upload", {{"filePath", path.string()}}, &peak_kib),
            "value: null");
  EXPECT_EQ(service.pins().size(), 1u);
  // The command's own start-up and one small file take about 10 MiB; an answer read into memory
  // would take all that the cap leaves.
  EXPECT_GT(peak_kib, 0);
  EXPECT_LT(peak_kib, 32 * 1024);
}

// A page's worth of tiny rows (and rows nested deep) costs the listing about its text, never the
// tens of times its size that a parsed tree of it would.
TEST(StreamingTransfer, APinListPageOfCountlessRowsIsReadInBoundedMemory) {
  if (kSanitized) GTEST_SKIP() << "address-space caps do not fit the sanitizers";
  FakePinningService service;
  TempFolder scratch;
  std::string body = R"({"count":1,"rows":[)";
  while (body.size() < 48 * kMiB) body += "{},[[[[[[[[[[]]]]]]]]]],";
  // The list ends with a final `{}` so the array and object close and the JSON is well formed.
  body += "{}]}";
  service.set_pin_list_body(std::move(body));
  long peak_kib = -1;
  EXPECT_EQ(run_capped(service, scratch, Capped{320}, "list_pinata_files", json::object(), &peak_kib),
            "error: Failed to list Pinata files: the list goes on past 1000000 rows");
  EXPECT_GT(peak_kib, 0);
  // For a 48 MiB body under a 320 MiB cap, the peak must stay below 200 MiB.
  EXPECT_LT(peak_kib, 200 * 1024);
}

// Runs commands through CommandRunner with a 1 s stall limit and a 20 s answer limit. Each test
// starts with the key and token set and an old data.bin in the folder.
class StreamedBody : public ::testing::Test {
 protected:
  FakePinningService service;
  // An immediately invoked lambda builds the shortened endpoints. `service` is declared first, so
  // it is already constructed.
  PinningEndpoints endpoints = [this] {
    auto shortened = service.endpoints();
    shortened.stall_timeout_seconds = 1;
    // Shorter than the default, yet far longer than a stall: a stall taken for the wait for an
    // answer shows as that wait's error rather than as a long hang.
    shortened.answer_timeout_seconds = 20;
    return shortened;
  }();
  // The order of declarations matters: `backend` needs `endpoints`, and `old_file` needs `folder`.
  CommandRunner backend{endpoints};
  TempFolder folder;
  fs::path old_file = folder.write("data.bin", "the old contents");

  // The old modification time makes any change to data.bin detectable, even within the same clock
  // tick.
  void SetUp() override {
    const struct timespec times[2] = {{0, UTIME_NOW}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old_file.c_str(), times, 0), 0);
    ASSERT_FALSE(backend.run("import_encryption_key", {{"keyHex", kKeyHex}}).is_error);
    ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  }
  CallReply download(const std::string& blob) {
    // Each call adds a new pin under the name data.bin, so every download targets the existing old
    // file.
    const json file = {{"name", "data.bin"},
                       {"cid", service.add_pin("data.bin", "2023-07-07T17:33:19.774Z", blob)},
                       {"modified", 1688751199}};
    return backend.run("download_and_decrypt_file", {{"file", file}, {"folderPath", folder.str()}});
  }
  void expect_old_file_alone() {
    EXPECT_EQ(read_whole_file(old_file), "the old contents");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"data.bin"}) << "no temporary file left";
  }
};

TEST_F(StreamedBody, ACutBodyOrAWrongTagLeavesTheOldFileAndNoTemporaryFile) {
  std::string contents(6 * kMiB, '\0');
  // The bytes vary with their position, so a flipped byte in the sealed blob lands on data that
  // differs from its neighbours.
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = static_cast<char>(i * 31 >> 7);
  const std::string blob = sealed(contents);
  std::string wrong_tag = blob;
  // Flipping a bit of the last byte corrupts the blob's end, which the test name treats as the
  // tag. changed_middle instead flips one bit in the middle.
  wrong_tag.back() = static_cast<char>(wrong_tag.back() ^ 0x20);
  std::string changed_middle = blob;
  changed_middle[blob.size() / 2] = static_cast<char>(changed_middle[blob.size() / 2] ^ 1);
  Fault cut;
  cut.cut_short = true;
  struct Case {
    std::string blob;
    std::optional<Fault> fault;
    std::string error;
  };
  // A cut body gives the transport's text alone. Both tampered blobs give the same decryption
  // error, so the client does not reveal where the damage was.
  const Case cases[] = {
      {blob, cut, "transfer closed with 16 bytes remaining to read"},
      {wrong_tag, std::nullopt, "Failed to decrypt: authenticated encryption failed"},
      {changed_middle, std::nullopt, "Failed to decrypt: authenticated encryption failed"},
  };
  for (const auto& c : cases) {
    // Only the cut case arms a fault, for its one gateway request; the other cases download
    // normally.
    if (c.fault) service.fail_next(Endpoint::gateway, *c.fault);
    CapturedStdout out;
    EXPECT_EQ(download(c.blob).text, c.error);
    // "Decrypted file" must not be printed for a failed download, so no partial success is
    // reported.
    EXPECT_EQ(out.text().find("Decrypted file"), std::string::npos);
    expect_old_file_alone();
  }
}

TEST_F(StreamedBody, AStalledDownloadEndsWithTheTimeOutBehindThePrefix) {
  Fault stall;
  // The body stops after 3 of its 8 MiB. With the fixture's 1 s stall limit, the download ends
  // with the low-speed error.
  stall.stall_after = 3 * kMiB;
  service.fail_next(Endpoint::gateway, stall);
  const auto reply = download(sealed(std::string(8 * kMiB, 's')));
  EXPECT_TRUE(reply.is_error);
  EXPECT_EQ(reply.text.rfind("Failed to download from Pinata gateway: Operation too slow", 0), 0u) << reply.text;
  expect_old_file_alone();
}

TEST_F(StreamedBody, AStalledUploadEndsWithTheTimeOutBehindThePrefixAndPinsNothing) {
  write_pattern_file(folder.path() / "big.bin", 32 * kMiB);
  Fault stall;
  // The upload stops after 1 MiB of a 32 MiB file reaches the service, which triggers the stall
  // error.
  stall.stall_after = kMiB;
  service.fail_next(Endpoint::upload, stall);
  const auto reply = backend.run("encrypt_and_upload", {{"filePath", (folder.path() / "big.bin").string()}});
  EXPECT_TRUE(reply.is_error);
  EXPECT_EQ(reply.text.rfind("Failed to upload to Pinata: Operation too slow", 0), 0u) << reply.text;
  EXPECT_TRUE(service.pins().empty());
}

TEST(StreamingUpload, AFileThatChangesWhileItIsReadIsReadAgainAndOnlyOneVersionIsPinned) {
  // An earlier time, so that a change within the same clock tick still moves it.
  const struct timespec kEarlier[2] = {{0, UTIME_NOW}, {1600000000, 0}};
  // Overwrites 4 bytes at `offset` without changing the size, because opening with in|out does not
  // truncate the file.
  const auto rewrite_at = [](const fs::path& path, std::streamoff offset) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(offset);
    file << "edit";
  };
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> change;
  };
  // Each case changes the file while the upload is paused. The last two keep both size and
  // modification time unchanged, so a check of those alone would not notice the change.
  const Case cases[] = {
      {"grows", [](const fs::path& path) { std::ofstream(path, std::ios::app) << "more"; }},
      {"shrinks", [](const fs::path& path) { fs::resize_file(path, kMiB); }},
      {"is rewritten in place", [&](const fs::path& path) { rewrite_at(path, 40 * kMiB); }},
      {"is rewritten in place with its time put back",
       [&](const fs::path& path) {
         // As `touch -r` or `rsync --inplace -t` leave it: same size, same modification time.
         rewrite_at(path, 0);
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), kEarlier, 0), 0);
       }},
      {"is replaced by a file of the same size and time",
       [&](const fs::path& path) {
         // Copy, edit at 2 MiB, set the old time, then rename over the original: `path` now names
         // a different file of the same size and time.
         const fs::path saved = path.string() + ".saved";
         fs::copy_file(path, saved);
         rewrite_at(saved, 2 * kMiB);
         ASSERT_EQ(::utimensat(AT_FDCWD, saved.c_str(), kEarlier, 0), 0);
         fs::rename(saved, path);
       }},
  };
  for (const auto& c : cases) {
    FakePinningService service;
    CommandRunner backend(service.endpoints());
    TempFolder folder;
    const auto path = folder.path() / "growing.log";
    // 48 MiB leaves room for the edit at 40 MiB and is still larger than the 1 MiB read before the
    // pause.
    write_pattern_file(path, 48 * kMiB);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), kEarlier, 0), 0);
    ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
    ASSERT_FALSE(backend.run("import_encryption_key", {{"keyHex", kKeyHex}}).is_error);
    Fault pause;
    // The service pauses after 1 MiB of the upload. stalls() reports the pause, giving a window in
    // which to change the file.
    pause.stall_after = kMiB;
    service.fail_next(Endpoint::upload, pause);

    CapturedStdout out;
    // start returns at once with a log, so the test can change the file while the command runs.
    const auto log = backend.start("encrypt_and_upload", {{"filePath", path.string()}});
    while (service.stalls() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    c.change(path);
    // release_waits lets the paused upload continue, so the command now meets the changed file.
    service.release_waits();
    const auto reply = log->wait_first(std::chrono::seconds(60));
    ASSERT_TRUE(reply.has_value()) << c.what;
    EXPECT_FALSE(reply->is_error) << c.what << ": " << reply->text;
    // The first read was refused before its tag; the second read is the whole new version.
    const std::string text = out.text();
    EXPECT_NE(text.find("File changed while it was read, reading it again: " + path.string() + "\n"), std::string::npos)
        << c.what << ": " << text;
    // find equal to rfind means "Read file" was printed at most once: the abandoned first read
    // reported nothing.
    EXPECT_EQ(text.find("Read file"), text.rfind("Read file")) << c.what << ": " << text;
    const auto pins = service.pins();
    ASSERT_EQ(pins.size(), 1u) << c.what;
    // The single pin must open with kKey and equal the file as it is now, that is, the changed
    // version.
    auto opened = open_blob(kKey, Bytes(pins[0].blob->begin(), pins[0].blob->end()));
    ASSERT_TRUE(opened.ok()) << c.what;
    EXPECT_TRUE(std::string(opened.value().begin(), opened.value().end()) == read_whole_file(path)) << c.what;
  }
}

}  // namespace
}  // namespace orvessa
