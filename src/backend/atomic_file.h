#pragma once
// Writing a whole file so that readers see either the old contents or the new, never a part:
// the bytes go to a fresh unnamed file in the target's folder (O_TMPFILE), which gets a name only
// once it is complete and is then renamed over the target. A writer that is not committed, and a
// program that ends in the middle, leave nothing behind. Where the file system has no unnamed
// files, a named temporary file (temporary_name.h) stands in, locked while it is written, and a
// writer that is not committed removes it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <sys/stat.h>

#include "backend/named_temporaries.h"
#include "backend/records.h"
#include "core/result.h"

namespace orvessa {

// Tests take the named form on file systems that have unnamed files too.
enum class TemporaryFile { unnamed_where_possible, named };

// The text of a write refused because the target was saved meanwhile:
// "File changed during download, left as saved: " and the quoted target.
std::string file_changed_text(const std::string& target);

class AtomicFileWriter {
 public:
  // Creates the temporary file beside `target` and notes the target as it stands now; a named
  // one is noted in `named` for as long as it exists. Errors are the operating system's error
  // text ("Operation canceled (os error 125)" for a named one once `named` refuses new files).
  static Result<AtomicFileWriter> create(const std::string& target,
                                         TemporaryFile kind = TemporaryFile::unnamed_where_possible,
                                         NamedTemporaries* named = nullptr);

  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // removes the temporary file unless committed
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // True when the target stood, at create, as a folder listing showed it: the regular file
  // `listed` (same whole seconds and size), or, with none, no regular file at all. A target that
  // carries exactly `modified_seconds` counts as listed too: a download wrote it meanwhile.
  bool target_stood_as_listed(const std::optional<ListedFile>& listed, std::int64_t modified_seconds) const;

  // Appends bytes; the disk writeback of what was written starts at once, so the final flush
  // is short. Errors are the operating system's error text (for example a full disk).
  Status write(std::span<const std::uint8_t> bytes);

  // Flushes the file to disk, gives it `modified_seconds` (since 1970, negative before) as its
  // modification time and renames it over the target. A replaced file's owner and group (as far
  // as the process may), permission bits and extended attributes carry over (replaced_file.h); a
  // new file has the mode of a plain create (0666 less the umask, or the folder's default ACL).
  // A target that changed since create (device, inode, size, modification or change time) was
  // saved meanwhile: it is left as it is and the commit fails with "File changed during download,
  // left as saved: " and the target (file_changed_text). Only a target that another download
  // wrote meanwhile, carrying exactly `modified_seconds` (no fraction) as downloads give it, is
  // replaced. On any failure the target is untouched and the temporary file gone.
  Status commit(std::int64_t modified_seconds);

  // Removes the temporary file now.
  void discard() noexcept;

 private:
  void forget_temporary() noexcept;

  int fd_ = -1;
  NamedTemporaries* named_ = nullptr;
  std::string target_;
  std::string temporary_;        // the temporary file's path; empty while it has no name
  bool target_present_ = false;  // whether anything stood at the target at create
  struct stat target_at_start_ {};
  std::uint64_t written_ = 0;
  std::uint64_t flushed_ = 0;
};

}  // namespace orvessa
