#include "backend/download.h"

#include <cerrno>

#include "backend/argument_reader.h"
#include "backend/atomic_file.h"
#include "backend/blob.h"
#include "backend/folder_listing.h"
#include "backend/key_commands.h"
#include "backend/os_error.h"
#include "backend/path_name.h"
#include "backend/pinning_client.h"
#include "backend/progress_log.h"
#include "backend/quoted_text.h"

namespace orvessa {

std::optional<std::string> download_target_path(std::string_view folder, std::string_view pinned_name) {
  const auto name = last_path_component(pinned_name);
  if (!name || folder.empty()) return std::nullopt;
  return join_path(folder, *name);
}

Status download_and_decrypt_file(AppState& state, const PinningEndpoints& endpoints, const PinataFile& file,
                                 const std::string& folder_path, KeyKeeper* keeper) {
  print_line("Downloading and decrypting file: " + file.name);
  auto key = take_encryption_key(state, keeper);
  if (!key) return key.failure();

  auto blob = fetch_blob(endpoints, file.cid);
  if (!blob) return blob.failure();
  print_line("Downloaded encrypted data: " + std::to_string(blob.value().size()) + " bytes");

  auto plaintext = open_blob_in_place(key.value(), blob.value().span());
  if (!plaintext) return plaintext.failure();
  print_line("Decrypted file: " + std::to_string(plaintext.value().size()) + " bytes");

  if (folder_path.empty()) return fail(os_error_text(ENOENT));
  auto target = download_target_path(folder_path, file.name);
  if (!target) return fail("Invalid file name: " + quoted_text(file.name) + " has no last path component");

  // The pin's time, 64 bits kept as they are: a time before 1970 comes back negative.
  const auto modified = static_cast<std::int64_t>(file.modified);
  if (auto written = write_file_atomically(*target, plaintext.value(), modified); !written) return written.failure();
  print_line("File written to: " + quoted_text(*target));
  return Done{};
}

Result<std::string> download_and_decrypt_file_command(const CommandCall& call, BackendServices& services) {
  auto file = read_pinata_file_argument(call, "file");
  if (!file) return file.failure();
  auto folder_path = read_text_argument(call, "folderPath");
  if (!folder_path) return folder_path.failure();
  if (auto done = download_and_decrypt_file(services.state, services.endpoints, file.value(), folder_path.value(),
                                            services.key_keeper);
      !done) {
    return done.failure();
  }
  return std::string("null");
}

}  // namespace orvessa
