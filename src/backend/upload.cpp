#include "backend/upload.h"

#include <nlohmann/json.hpp>

#include "backend/argument_reader.h"
#include "backend/blob.h"
#include "backend/key_commands.h"
#include "backend/path_name.h"
#include "backend/pinning_client.h"
#include "backend/progress_log.h"
#include "backend/sealing_buffer.h"

namespace orvessa {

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

  auto buffer = read_file_for_sealing(file_path);
  if (!buffer) return buffer.failure();
  const std::size_t size = buffer.value().contents_size;
  // Contents that may mix two versions are not pinned: the file, newer than any pin of it, goes
  // up whole at the next sync.
  if (buffer.value().changed_while_read) {
    return fail("File changed while it was read: " + file_path + "; it will be uploaded at the next sync");
  }
  print_line("Read file: " + std::to_string(size) + " bytes");

  if (auto sealed = seal_blob_in_place(key.value(), buffer.value().whole(), random); !sealed) return sealed.failure();
  print_line("Encrypted file: " + std::to_string(size + kBlobTagSize) + " bytes");

  // Every path that could be read as a file has a last component.
  const std::string file_name(last_path_component(file_path).value_or(file_path));
  const UploadForm form{upload_metadata_text(file_name, buffer.value().modified_seconds), file_name, buffer.value().whole()};
  if (auto sent = upload_blob(endpoints, token.value(), form); !sent) return sent.failure();

  print_line("File uploaded successfully: " + file_name);
  return Done{};
}

Result<std::string> encrypt_and_upload_command(const CommandCall& call, BackendServices& services) {
  auto file_path = read_text_argument(call, "filePath");
  if (!file_path) return file_path.failure();
  if (auto done = encrypt_and_upload(services.state, services.endpoints, file_path.value(), fill_random,
                                     services.key_keeper);
      !done) {
    return done.failure();
  }
  return std::string("null");
}

}  // namespace orvessa
