#include "backend/upload.h"

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "backend/argument_reader.h"
#include "backend/blob.h"
#include "backend/file_time.h"
#include "backend/key_commands.h"
#include "backend/path_name.h"
#include "backend/pinning_client.h"
#include "backend/progress_log.h"
#include "backend/sealing_buffer.h"
#include "backend/sealing_stream.h"
#include "backend/upload_file.h"

namespace orvessa {
namespace {

void print_read_line(std::uint64_t size) { print_line("Read file: " + std::to_string(size) + " bytes"); }

void print_encrypted_line(std::uint64_t size) {
  print_line("Encrypted file: " + std::to_string(size + kBlobTagSize) + " bytes");
}

struct Upload {
  const PinningEndpoints& endpoints;
  const std::string& token;
  std::span<const std::uint8_t> key;
  RandomFill random;
  const UploadFile& file;
  std::string file_name;
  std::string metadata;
};

// A file whose size is not known in advance is read whole, then sealed and sent.
Status upload_whole(const Upload& upload) {
  auto buffer = read_file_for_sealing(upload.file);
  if (!buffer) return buffer.failure();
  if (auto same = upload.file.check_unchanged(); !same) return same.failure();
  const std::size_t size = buffer.value().contents_size;
  print_read_line(size);
  if (auto sealed = seal_blob_in_place(upload.key, buffer.value().whole(), upload.random); !sealed) {
    return sealed.failure();
  }
  print_encrypted_line(size);
  return upload_blob(upload.endpoints, upload.token,
                     UploadForm{upload.metadata, upload.file_name, buffer.value().whole()});
}

// A file of known size is sealed as it is sent; its two lines come once the read is complete.
Status upload_streamed(const Upload& upload) {
  if (upload.key.size() != kBlobKeySize || upload.file.size_at_open() > kBlobMaxPlaintext) {
    // Nothing can be sealed: the call fails as it would after reading the whole file.
    auto read = read_through(upload.file);
    if (!read) return read.failure();
    print_read_line(read.value());
    return fail(std::string(upload.key.size() != kBlobKeySize ? kInvalidKeyLengthText : kCipherErrorText));
  }
  auto sealer = BlobSealer::start(upload.key, upload.random);
  if (!sealer) return sealer.failure();
  FileSealingStream stream(upload.file, std::move(sealer.value()));
  auto sent = upload_blob(upload.endpoints, upload.token, upload.metadata, upload.file_name, stream);
  if (stream.sealed()) {
    print_read_line(stream.contents_size());
    print_encrypted_line(stream.contents_size());
  }
  return sent;
}

// One attempt: opens the file afresh, so its time, size and inode are those of the version read,
// and sends the whole request; an attempt refused for a change pins nothing.
Status upload_one_version(const PinningEndpoints& endpoints, const std::string& token,
                          std::span<const std::uint8_t> key, RandomFill random, const std::string& file_path,
                          const std::string& file_name) {
  auto file = UploadFile::open(file_path);
  if (!file) return file.failure();
  // The time is taken before the first byte is read, so an edit saved during the read makes the
  // file newer than its pin.
  const Upload upload{endpoints,
                      token,
                      key,
                      random,
                      file.value(),
                      file_name,
                      upload_metadata_text(file_name, modified_whole_seconds(file.value().state_at_open()))};
  return file.value().size_known() ? upload_streamed(upload) : upload_whole(upload);
}

}  // namespace

std::string upload_metadata_text(const std::string& file_name, std::uint64_t modified_seconds) {
  const nlohmann::ordered_json metadata = {{"name", file_name},
                                           {"keyvalues", {{"mtime", std::to_string(modified_seconds)}}}};
  return metadata.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Status encrypt_and_upload(AppState& state, const PinningEndpoints& endpoints, const std::string& file_path,
                          RandomFill random, KeyKeeper* keeper) {
  print_line("Encrypting and uploading file: " + file_path);

  auto key = take_or_make_encryption_key(state, random, keeper);
  if (!key) return key.failure();
  auto token = take_token(state);
  if (!token) return token.failure();

  // Every path that could be opened as a file has a last component.
  const std::string file_name(last_path_component(file_path).value_or(file_path));
  const std::string changed = changed_while_read_text(file_path);
  for (int attempt = 1;; ++attempt) {
    auto sent = upload_one_version(endpoints, token.value(), key.value(), random, file_path, file_name);
    if (sent) break;
    if (sent.error() != changed || attempt == kUploadReadAttempts) return sent.failure();
    print_line("File changed while it was read, reading it again: " + file_path);
    std::this_thread::sleep_for(kPauseBeforeReadingAgain);
  }
  print_line("File uploaded successfully: " + file_name);
  return Done{};
}

Result<std::string> encrypt_and_upload_command(const CommandCall& call, BackendServices& services) {
  auto file_path = read_text_argument(call, "filePath");
  if (!file_path) return file_path.failure();
  if (auto done =
          encrypt_and_upload(services.state, services.endpoints, file_path.value(), fill_random, services.key_keeper);
      !done) {
    return done.failure();
  }
  return std::string("null");
}

}  // namespace orvessa
