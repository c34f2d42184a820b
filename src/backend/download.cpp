#include "backend/download.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "backend/argument_reader.h"
#include "backend/atomic_file.h"
#include "backend/blob.h"
#include "backend/decrypting_sink.h"
#include "backend/folder_listing.h"
#include "backend/key_commands.h"
#include "backend/os_error.h"
#include "backend/path_name.h"
#include "backend/pinning_client.h"
#include "backend/progress_log.h"
#include "backend/quoted_text.h"

namespace orvessa {
namespace {

// The folder joined with the last component of the pinned name; none when the name has no last
// component ("", ".", "..", "a/..", "/"). An empty folder gives the bare name, in the working
// folder. Never a path outside the folder.
std::optional<std::string> download_target_path(std::string_view folder, std::string_view pinned_name) {
  const auto name = last_path_component(pinned_name);
  if (!name) return std::nullopt;
  return join_path(folder, *name);
}

}  // namespace

Status download_and_decrypt_file(AppState& state, const PinningEndpoints& endpoints, const PinataFile& file,
                                 const std::string& folder_path, const ListedFileArgument& listed, KeyKeeper* keeper,
                                 NamedTemporaries* named) {
  print_line("Downloading and decrypting file: " + file.name);
  auto key = take_encryption_key(state, keeper);
  if (!key) return key.failure();

  // The temporary file is made before the body comes, so the plaintext goes straight to disk.
  // A target that cannot be written still has its blob fetched and checked first: its failure is
  // answered where a download always answered it, after the blob opened.
  std::optional<Failure> unwritable;
  std::optional<AtomicFileWriter> writer;
  const auto target = download_target_path(folder_path, file.name);
  if (!target) {
    unwritable = fail("Invalid file name: " + quoted_text(file.name) + " has no last path component");
  } else if (auto created = AtomicFileWriter::create(*target, TemporaryFile::unnamed_where_possible, named); !created) {
    unwritable = created.failure();
  } else {
    writer.emplace(std::move(created.value()));
  }
  // The pin's time, 64 bits kept as they are: a time before 1970 comes back negative.
  const auto modified = static_cast<std::int64_t>(file.modified);
  // A file saved since the caller listed the folder stays as saved; nothing needs fetching.
  if (writer && listed.given && !writer->target_stood_as_listed(listed.file, modified)) {
    return fail(file_changed_text(*target));
  }

  DecryptingSink sink(key.value(), writer ? &*writer : nullptr);
  if (auto fetched = fetch_blob(endpoints, file.cid, sink); !fetched) return fetched.failure();
  if (auto flushed = sink.flush(); !flushed) return flushed.failure();
  const std::uint64_t size = sink.opener().blob_size();
  print_line("Downloaded encrypted data: " + std::to_string(size) + " bytes");

  if (auto opened = sink.opener().finish(); !opened) return opened.failure();
  print_line("Decrypted file: " + std::to_string(size - kBlobOverhead) + " bytes");

  if (unwritable) return *unwritable;
  if (auto written = writer->commit(modified); !written) return written.failure();
  print_line("File written to: " + quoted_text(*target));
  return Done{};
}

Result<std::string> download_and_decrypt_file_command(const CommandCall& call, BackendServices& services) {
  auto file = read_pinata_file_argument(call, "file");
  if (!file) return file.failure();
  auto folder_path = read_text_argument(call, "folderPath");
  if (!folder_path) return folder_path.failure();
  auto listed = read_optional_listed_file_argument(call, "localFile");
  if (!listed) return listed.failure();
  if (auto done = download_and_decrypt_file(services.state, services.endpoints, file.value(), folder_path.value(),
                                            listed.value(), services.key_keeper, services.named_temporaries);
      !done) {
    return done.failure();
  }
  return std::string("null");
}

}  // namespace orvessa
