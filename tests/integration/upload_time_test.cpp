// The modification time an upload records with its pin, through dispatch_command against the fake
// service: taken from the open file before the read, answered back by the pin list, and a file
// that changed during every read is not pinned.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backend/upload.h"
#include "support/captured_stdout.h"
#include "support/command_runner.h"
#include "support/fake_pinning_service.h"
#include "support/temp_folder.h"

namespace orvessa {
namespace {

using nlohmann::json;
using testing::CapturedStdout;
using testing::CommandRunner;
using testing::FakePinningService;
using testing::TempFolder;

// UTIME_OMIT leaves the access time alone; only the modification time is set, down to the
// nanosecond.
void set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class UploadTime : public ::testing::Test {
 protected:
  FakePinningService service;
  CommandRunner backend{service.endpoints()};
  TempFolder folder;

  // Every test starts with the service's own token set, so uploads reach the service.
  void SetUp() override { ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error); }
  CallReply upload(const std::string& path) { return backend.run("encrypt_and_upload", {{"filePath", path}}); }
};

TEST(UploadMetadata, NamesTheFileAndRecordsItsTimeInThisKeyOrder) {
  // name comes before keyvalues and the time is a decimal string; quotes and the newline are
  // escaped.
  EXPECT_EQ(upload_metadata_text("a.txt", 1700000000), R"({"name":"a.txt","keyvalues":{"mtime":"1700000000"}})");
  EXPECT_EQ(upload_metadata_text("say \"hi\"\n", 0), R"({"name":"say \"hi\"\n","keyvalues":{"mtime":"0"}})");
  // The largest 64-bit unsigned value is written out in full as digits.
  EXPECT_EQ(upload_metadata_text("\xc3\xa9", 18446744073709551615u),
            "{\"name\":\"\xc3\xa9\",\"keyvalues\":{\"mtime\":\"18446744073709551615\"}}");
}

TEST_F(UploadTime, ThePinCarriesTheFilesWholeSecondsAndTheListAnswersThem) {
  struct Case {
    const char* name;
    std::int64_t seconds;
    long nanoseconds;
    const char* recorded;
  };
  // A time of 1234567890.999999999 records 1234567890, and -86400, one day before 1970, records 0.
  const Case cases[] = {
      {"plain.txt", 1700000000, 0, "1700000000"},
      {"fraction.txt", 1234567890, 999999999, "1234567890"},  // the fraction is dropped
      {"old.txt", -86400, 500, "0"},                          // before 1970, as the folder listing has it
  };
  for (const auto& c : cases) {
    const auto path = folder.write(c.name, "contents").string();
    set_mtime(path, c.seconds, c.nanoseconds);
    ASSERT_EQ(upload(path).text, "null") << c.name;
    // The metadata of the latest upload is its first part.
    EXPECT_EQ(service.uploads().back()[0].content,
              std::string(R"({"name":")") + c.name + R"(","keyvalues":{"mtime":")" + c.recorded + R"("}})");
  }
  const auto listed = backend.run("list_pinata_files");
  ASSERT_FALSE(listed.is_error) << listed.text;
  json modified = json::object();
  // Maps each listed name to its modified field so the check ignores list order.
  for (const auto& file : json::parse(listed.text)) modified[file["name"].get<std::string>()] = file["modified"];
  EXPECT_EQ(modified, json({{"plain.txt", 1700000000}, {"fraction.txt", 1234567890}, {"old.txt", 0}}));
}

TEST_F(UploadTime, AFileWrittenAllTheTimeIsReadAFewTimesAndNotPinned) {
  // A log that is appended to while every read of it runs.
  const std::string path = folder.write("busy.log", std::string(8 << 20, 'x')).string();
  std::atomic<bool> upload_ended{false};
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Appends five bytes about every 200 microseconds until the upload answers.
    while (!upload_ended) {
      EXPECT_EQ(::write(fd, "line\n", 5), 5);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::close(fd);
  });
  CapturedStdout out;
  const auto reply = upload(path);
  // The flag is set only after the reply, so writes go on through every read attempt; the join
  // comes before any check.
  upload_ended = true;
  writer.join();
  EXPECT_TRUE(reply.is_error);
  EXPECT_EQ(reply.text, "File changed while it was read: " + path + "; it will be uploaded at the next sync");
  const std::string again = "File changed while it was read, reading it again: " + path + "\n";
  std::size_t reads_again = 0;
  for (auto at = out.text().find(again); at != std::string::npos; at = out.text().find(again, at + 1)) ++reads_again;
  // One re-read line is expected per attempt except the last, so kUploadReadAttempts attempts give
  // kUploadReadAttempts - 1 lines.
  EXPECT_EQ(reads_again, static_cast<std::size_t>(kUploadReadAttempts - 1)) << out.text();
  EXPECT_TRUE(service.pins().empty());
}

}  // namespace
}  // namespace orvessa
