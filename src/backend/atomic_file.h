#pragma once
// Writing a whole file so that readers see either the old contents or the new, never a part:
// the bytes go to a fresh temporary file in the same folder, are flushed to disk, and the
// temporary file is renamed over the target. Nothing but a committed file ever carries the
// target's name, and a writer that is not committed leaves no temporary file behind.
#include <cstdint>
#include <span>
#include <string>

#include "core/result.h"

namespace orvessa {

class AtomicFileWriter {
 public:
  // Creates the temporary file beside `target`. Errors are the operating system's error text.
  static Result<AtomicFileWriter> create(const std::string& target);

  AtomicFileWriter() = default;
  ~AtomicFileWriter();  // removes the temporary file unless committed
  AtomicFileWriter(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // Appends bytes; the disk writeback of what was written starts at once, so the final flush
  // is short. Errors are the operating system's error text (for example a full disk).
  Status write(std::span<const std::uint8_t> bytes);

  // Flushes the file to disk, gives it `modified_seconds` (since 1970, negative before) as its
  // modification time and renames it over the target. A replaced file's permission bits, owner
  // and group (as far as the process may set them) carry over; a new file has the mode of a plain
  // create (0666 less the umask). A target whose modification time is now later than
  // `modified_seconds` was saved meanwhile: it is left as it is and the commit fails with "File
  // changed during download, left as saved: " and the target. On any failure the target is
  // untouched and the temporary file gone.
  Status commit(std::int64_t modified_seconds);

  // Removes the temporary file now.
  void discard() noexcept;

 private:
  int fd_ = -1;
  std::string target_;
  std::string temporary_;
  std::uint64_t written_ = 0;
  std::uint64_t flushed_ = 0;
};

}  // namespace orvessa
