#include "backend/upload_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "backend/file_time.h"
#include "backend/os_error.h"

namespace orvessa {

std::string changed_while_read_text(const std::string& path) {
  return "File changed while it was read: " + path + "; it will be uploaded at the next sync";
}

std::string not_a_regular_file_text(const std::string& path) { return "Not a regular file: " + path; }

Result<UploadFile> UploadFile::open(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
  UploadFile file;
  file.path_ = path;
  // Without O_NONBLOCK, opening a FIFO put in the file's place waits for a writer for ever.
  file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (file.fd_ < 0) return fail(os_error_text(errno));
  if (::fstat(file.fd_, &file.at_open_) != 0) return fail(os_error_text(errno));
  // A folder keeps the system's own text, which its read would give.
  if (S_ISDIR(file.at_open_.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(file.at_open_.st_mode)) return fail(not_a_regular_file_text(path));
  // Reads of a regular file block as usual, so a slow disk is no EAGAIN.
  const int flags = ::fcntl(file.fd_, F_GETFL);
  if (flags < 0 || ::fcntl(file.fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) return fail(os_error_text(errno));
  return file;
}

UploadFile::~UploadFile() {
  if (fd_ >= 0) ::close(fd_);
}

UploadFile::UploadFile(UploadFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), at_open_(other.at_open_) {}

UploadFile& UploadFile::operator=(UploadFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    at_open_ = other.at_open_;
  }
  return *this;
}

ssize_t UploadFile::read_some(std::uint8_t* into, std::size_t room) const {
  for (;;) {
    const ssize_t count = ::read(fd_, into, room);
    if (count >= 0 || errno != EINTR) return count;
  }
}

Status UploadFile::check_unchanged() const {
  struct stat now {};
  if (::fstat(fd_, &now) != 0) return fail(os_error_text(errno));
  // A rewrite that restores the modification time still moves the change time, and a file saved
  // by renaming a new one over it leaves the path on another inode.
  struct stat named {};
  if (::stat(path_.c_str(), &named) != 0) return fail(os_error_text(errno));
  const bool same =
      same_file_state(at_open_, now) && named.st_dev == at_open_.st_dev && named.st_ino == at_open_.st_ino;
  if (!same) return fail(changed_while_read_text(path_));
  return Done{};
}

}  // namespace orvessa
