#pragma once
// A local regular file opened for upload, with what it was when opened: its size tells whether
// the blob's length can be announced before the first byte is read, and its state at the end of
// the read (size, modification and change times, and the inode its path names) tells whether the
// contents read are one version of the file.
#include <cstdint>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#include "core/result.h"

namespace orvessa {

// The answer when the file changed while it was read: nothing is pinned. Its prefix, up to the
// path, is what tells the page that the file is left for the next run.
std::string changed_while_read_text(const std::string& path);

// The answer for a path that names something other than a regular file or a folder (a FIFO, a
// device, a socket): nothing is read from it.
std::string not_a_regular_file_text(const std::string& path);

class UploadFile {
 public:
  // Opens for reading without waiting on what the path names, and takes the file's state. Errors:
  // the operating system's text (a folder's is that of reading a folder), not_a_regular_file_text.
  static Result<UploadFile> open(const std::string& path);

  UploadFile() = default;
  ~UploadFile();
  UploadFile(UploadFile&& other) noexcept;
  UploadFile& operator=(UploadFile&& other) noexcept;
  UploadFile(const UploadFile&) = delete;
  UploadFile& operator=(const UploadFile&) = delete;

  int fd() const { return fd_; }
  // One read into `into`, retried when interrupted: the count (0 at the end), or -1 with errno set.
  ssize_t read_some(std::uint8_t* into, std::size_t room) const;
  const std::string& path() const { return path_; }
  // A regular file that claims contents: its size is known in advance. Files under /proc claim 0
  // and still hold text, so a claimed 0 counts as unknown.
  bool size_known() const { return S_ISREG(at_open_.st_mode) && at_open_.st_size > 0; }
  std::uint64_t size_at_open() const { return at_open_.st_size > 0 ? static_cast<std::uint64_t>(at_open_.st_size) : 0; }
  const struct stat& state_at_open() const { return at_open_; }

  // Fails with changed_while_read_text when the size, the modification or change time (to the
  // nanosecond), or the device and inode that the path names differ from the opening, or with
  // the operating system's text (the path gone, for one).
  Status check_unchanged() const;

 private:
  int fd_ = -1;
  std::string path_;
  struct stat at_open_ {};
};

}  // namespace orvessa
