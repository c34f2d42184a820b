// encrypt_and_upload through dispatch_command against the fake service.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backend/blob.h"
#include "support/captured_stdout.h"
#include "support/command_runner.h"
#include "support/fake_pinning_service.h"
#include "support/temp_folder.h"

namespace orvessa {
namespace {

using nlohmann::json;
using namespace std::string_literals;
using testing::CapturedStdout;
using testing::CommandRunner;
using testing::Endpoint;
using testing::FakePinningService;
using testing::Fault;
using testing::TempFolder;
using testing::Transport;

// Copies the string byte for byte, embedded NUL bytes included, so blob contents can be compared
// as Bytes.
Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Every test runs once per transport, http and https, against a fake service built for that
// transport.
class Upload : public ::testing::TestWithParam<Transport> {
 protected:
  // Members initialize in declaration order, so the service exists before backend takes its
  // endpoints.
  FakePinningService service{GetParam()};
  CommandRunner backend{service.endpoints()};
  TempFolder folder;

  void set_token(const std::string& token) { ASSERT_FALSE(backend.run("set_jwt", {{"jwt", token}}).is_error); }
  CallReply upload(const std::string& path) { return backend.run("encrypt_and_upload", {{"filePath", path}}); }
  // Reads the backend's current key under its lock; when no key has been made or imported the
  // result is empty Bytes.
  Bytes key() {
    std::lock_guard<std::mutex> hold(backend.state().encryption_key_lock);
    return backend.state().encryption_key.value_or(Bytes{});
  }
};

TEST_P(Upload, SealsTheFileAndPinsItUnderItsPlainName) {
  set_token(service.token());
  // The name holds a double quote, a backslash and non-ASCII bytes: the metadata part must carry
  // it JSON-escaped, while the log, the part's filename and the pin keep it as it is.
  const std::string name = "notes \"v1\" \\ \xc3\xa9.txt";
  // The s suffix keeps the embedded NUL and the text after it, so the contents are 26 bytes rather
  // than 20.
  const std::string contents = "the quick brown fox\n\0jumps"s;
  const auto path = folder.write(name, contents).string();
  // Access time goes to now and modification time to 1700000000 s plus 999999999 ns, so the
  // recorded mtime shows whether the fraction is dropped.
  const struct timespec times[2] = {{0, UTIME_NOW}, {1700000000, 999999999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  CapturedStdout out;
  const auto reply = upload(path);
  ASSERT_FALSE(reply.is_error) << reply.text;
  EXPECT_EQ(reply.text, "null");
  const std::string n = std::to_string(contents.size());
  // With 26 bytes read the log must report 42 encrypted bytes, the plaintext plus 16, and the
  // success line names the file by its plain name.
  EXPECT_EQ(out.text(), "Encrypting and uploading file: " + path + "\nGenerated new encryption key\nRead file: " + n +
                            " bytes\nEncrypted file: " + std::to_string(contents.size() + 16) +
                            " bytes\nFile uploaded successfully: " + name + "\n");

  const auto uploads = service.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  const auto& parts = uploads[0];
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "pinataMetadata");
  EXPECT_FALSE(parts[0].has_filename);
  // Adjacent literals let the raw-string pieces keep the escaped quote and backslash literally
  // while the middle piece holds the raw name bytes.
  EXPECT_EQ(parts[0].content, R"({"name":"notes \"v1\" \\ )"
                              "\xc3\xa9"
                              R"(.txt","keyvalues":{"mtime":"1700000000"}})");
  EXPECT_EQ(parts[1].name, "file");
  EXPECT_EQ(parts[1].filename, name);
  EXPECT_EQ(parts[1].content_type, "application/octet-stream");
  // The uploaded part exceeds the plaintext by kBlobOverhead, a fixed amount whatever the
  // contents.
  ASSERT_EQ(parts[1].size, contents.size() + kBlobOverhead);

  const auto pins = service.pins();
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0].name, name);
  // Opening the pin with the backend's own key shows it holds exactly the original bytes, NUL
  // included.
  auto opened = open_blob(key(), bytes_of(*pins[0].blob));
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(opened.value(), bytes_of(contents));
}

TEST_P(Upload, TheSameFileTwiceMakesTwoPinsAndOneKey) {
  set_token(service.token());
  const auto path = folder.write("twice.bin", "same bytes").string();
  CapturedStdout out;
  // Both uploads must answer null; the second reuses the key the first one generated.
  EXPECT_EQ(upload(path).text, "null");
  EXPECT_EQ(upload(path).text, "null");
  const auto pins = service.pins();
  ASSERT_EQ(pins.size(), 2u);
  EXPECT_EQ(pins[0].name, "twice.bin");
  EXPECT_EQ(pins[1].name, "twice.bin");
  EXPECT_NE(*pins[0].blob, *pins[1].blob) << "every sealing draws a fresh nonce";
  const std::string text = out.text();
  // find equals rfind only when the line appears at most once, so a second key generation fails
  // the test.
  EXPECT_EQ(text.find("Generated new encryption key"), text.rfind("Generated new encryption key"));
}

TEST_P(Upload, AnEmptyFileBecomesATwentyEightByteBlob) {
  set_token(service.token());
  const auto path = folder.write("empty", "").string();
  CapturedStdout out;
  ASSERT_EQ(upload(path).text, "null");
  // Zero plaintext bytes still encrypt to 16 bytes, and the pinned blob adds 12 more, giving 28.
  EXPECT_NE(out.text().find("\nRead file: 0 bytes\nEncrypted file: 16 bytes\n"), std::string::npos) << out.text();
  const auto pins = service.pins();
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_EQ(pins[0].blob->size(), 28u);
}

TEST_P(Upload, ReadsAFileToItsEndWhateverSizeItClaims) {
  set_token(service.token());
  // Files under /proc claim a size of 0 and still hold text.
  ASSERT_EQ(upload("/proc/self/status").text, "null");
  const auto pins = service.pins();
  ASSERT_EQ(pins.size(), 1u);
  // The pin is named by the last path component only.
  EXPECT_EQ(pins[0].name, "status");
  // Commands run in this process, so /proc/self is the test process itself, whose status text
  // starts with Name: and holds VmHWM:.
  auto opened = open_blob(key(), bytes_of(*pins[0].blob));
  ASSERT_TRUE(opened.ok());
  const std::string text(opened.value().begin(), opened.value().end());
  // rfind with start 0 can only match at the front, so this checks the text begins with Name:.
  EXPECT_EQ(text.rfind("Name:", 0), 0u) << text.substr(0, 40);
  EXPECT_NE(text.find("VmHWM:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Transports, Upload, ::testing::Values(Transport::http, Transport::https),
                         [](const ::testing::TestParamInfo<Transport>& transport) {
                           // Instance names end in http or https rather than a numeric index.
                           return transport.param == Transport::http ? "http" : "https";
                         });

class UploadFailure : public ::testing::Test {
 protected:
  FakePinningService service;
  CommandRunner backend{service.endpoints()};
  TempFolder folder;
  // folder is declared first, so it exists when this initializer writes the 12-byte file the
  // failure tests upload.
  std::string path = folder.write("doc.txt", "twelve bytes").string();

  CallReply upload(const std::string& file_path) {
    return backend.run("encrypt_and_upload", {{"filePath", file_path}});
  }
};

TEST_F(UploadFailure, WithoutATokenStillMakesTheKeyAndSendsNothing) {
  CapturedStdout out;
  const auto reply = upload(path);
  EXPECT_TRUE(reply.is_error);
  // The key is generated and logged before the token check, and nothing prints after the refusal.
  EXPECT_EQ(reply.text, "JWT not set");
  EXPECT_EQ(out.text(), "Encrypting and uploading file: " + path + "\nGenerated new encryption key\n");
  const auto exported = backend.run("export_encryption_key");
  ASSERT_FALSE(exported.is_error);
  // The generated key stays in the state and exports as a 64-character string.
  EXPECT_EQ(json::parse(exported.text).get<std::string>().size(), 64u);
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(UploadFailure, AnswersTheFileAndKeyErrorsBeforeAnyRequest) {
  ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  struct Case {
    std::string file_path;
    std::string key_hex;  // imported first
    std::string error;
    std::string last_line;
  };
  // File errors come before the file is read, so their last log line is the opening one; a
  // wrong-length key fails only after the 12 bytes are read, and an empty keyHex imports without
  // error and fails the same way.
  const Case cases[] = {
      {folder.str() + "/missing.txt", std::string(64, 'a'), "No such file or directory (os error 2)",
       "Encrypting and uploading file: " + folder.str() + "/missing.txt"},
      {folder.str(), std::string(64, 'a'), "Is a directory (os error 21)",
       "Encrypting and uploading file: " + folder.str()},
      {"", std::string(64, 'a'), "No such file or directory (os error 2)", "Encrypting and uploading file: "},
      {path, std::string(32, 'b'), "Invalid Length", "Read file: 12 bytes"},
      {path, "", "Invalid Length", "Read file: 12 bytes"},
  };
  for (const auto& c : cases) {
    // A key imported first means no case may log a new key generation, as checked below.
    ASSERT_FALSE(backend.run("import_encryption_key", {{"keyHex", c.key_hex}}).is_error);
    CapturedStdout out;
    const auto reply = upload(c.file_path);
    EXPECT_TRUE(reply.is_error) << c.file_path;
    EXPECT_EQ(reply.text, c.error) << c.file_path;
    const std::string text = out.text();
    // Guards the substr below against a log shorter than the expected line plus its newline.
    ASSERT_GE(text.size(), c.last_line.size() + 1);
    EXPECT_EQ(text.substr(text.size() - c.last_line.size() - 1), c.last_line + "\n") << text;
    EXPECT_EQ(text.find("Generated new encryption key"), std::string::npos);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(UploadFailure, RefusesWhatIsNotARegularFileWithoutWaitingOnIt) {
  ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  // Listed as a file, then swapped for a named pipe with no writer before its upload.
  ASSERT_TRUE(json::parse(backend.run("read_directory", {{"path", folder.str()}}).text)[0]["is_file"]);
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  // /dev/null is a character device, so it must be refused by the same check as the pipe.
  for (const std::string& target : {path, std::string("/dev/null")}) {
    const auto log = backend.start("encrypt_and_upload", {{"filePath", target}});
    // Awaiting with a timeout instead of run lets a blocked open fail the test rather than hang
    // it.
    const auto reply = log->wait_first(std::chrono::seconds(10));
    if (!reply) {
      // Blocked in open(): a writer lets it go, so that the test can end.
      ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      FAIL() << target << " blocked the upload";
    }
    EXPECT_TRUE(reply->is_error) << target;
    EXPECT_EQ(reply->text, "Not a regular file: " + target);
  }
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(UploadFailure, AnswersTheServicesRefusalBehindThePrefix) {
  struct Case {
    std::string token;
    std::optional<Fault> fault;
    std::string error;
  };
  // An empty token counts as set: it reaches the service and is refused like a wrong one. A 500
  // with an empty body leaves the bare prefix, and a fault body follows the prefix verbatim.
  const Case cases[] = {
      {"wrong token", std::nullopt, std::string("Failed to upload to Pinata: ") + testing::kInvalidCredentialsBody},
      {"", std::nullopt, std::string("Failed to upload to Pinata: ") + testing::kInvalidCredentialsBody},
      {service.token(), Fault{500, ""}, "Failed to upload to Pinata: "},
      {service.token(), Fault{403, R"({"error":"quota"})"}, R"(Failed to upload to Pinata: {"error":"quota"})"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(backend.run("set_jwt", {{"jwt", c.token}}).is_error);
    if (c.fault) service.fail_next(Endpoint::upload, *c.fault);
    CapturedStdout out;
    const auto reply = upload(path);
    EXPECT_TRUE(reply.is_error);
    EXPECT_EQ(reply.text, c.error);
    const std::string text = out.text();
    // Encryption of the 12-byte file into 28 bytes happens before the request in every case.
    EXPECT_NE(text.find("Encrypted file: 28 bytes\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("File uploaded successfully"), std::string::npos) << text;
  }
  EXPECT_TRUE(service.pins().empty());
}

TEST_F(UploadFailure, ASuccessAnswerWhoseBodyBreaksOffIsASuccess) {
  ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  Fault cut;
  cut.cut_short = true;
  // The next upload answer has a success status but its body breaks off.
  service.fail_next(Endpoint::upload, cut);
  CapturedStdout out;
  const auto reply = upload(path);
  EXPECT_FALSE(reply.is_error) << reply.text;
  EXPECT_EQ(reply.text, "null");
  EXPECT_NE(out.text().find("\nFile uploaded successfully: doc.txt\n"), std::string::npos) << out.text();
  ASSERT_EQ(service.pins().size(), 1u);
  EXPECT_EQ(service.pins()[0].name, "doc.txt");
}

TEST_F(UploadFailure, ASendFailureCarriesCurlsTextBehindThePrefix) {
  PinningEndpoints nowhere = service.endpoints();
  // Names under the reserved .invalid domain never resolve, so the send fails before any server
  // answers.
  nowhere.api_base = "http://name.invalid";
  CommandRunner lost(nowhere);
  ASSERT_FALSE(lost.run("set_jwt", {{"jwt", "t"}}).is_error);
  const auto reply = lost.run("encrypt_and_upload", {{"filePath", path}});
  EXPECT_TRUE(reply.is_error);
  // Only the prefix is fixed; the text behind it comes from the transfer library and must be
  // non-empty.
  EXPECT_EQ(reply.text.rfind("Failed to upload to Pinata: ", 0), 0u) << reply.text;
  EXPECT_GT(reply.text.size(), std::string("Failed to upload to Pinata: ").size()) << reply.text;
}

TEST_F(UploadFailure, AMissingArgumentIsAnsweredWithoutRunningTheBody) {
  CapturedStdout out;
  // The argument is named path, not filePath, so dispatch rejects the call before the command body
  // runs.
  const auto reply = backend.run("encrypt_and_upload", {{"path", path}});
  EXPECT_EQ(reply.text,
            "invalid args `filePath` for command `encrypt_and_upload`: command encrypt_and_upload missing required key "
            "filePath");
  // Nothing printed and no key made shows the body never started.
  EXPECT_EQ(out.text(), "");
  EXPECT_FALSE(backend.state().encryption_key.has_value());
}

}  // namespace
}  // namespace orvessa
