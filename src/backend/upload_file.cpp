#include "backend/upload_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "backend/os_error.h"

namespace orvessa {

std::string changed_while_read_text(const std::string& path) {
  return "File changed while it was read: " + path + "; it will be uploaded at the next sync";
}

Result<UploadFile> UploadFile::open(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
  UploadFile file;
  file.path_ = path;
  file.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd_ < 0) return fail(os_error_text(errno));
  if (::fstat(file.fd_, &file.at_open_) != 0) return fail(os_error_text(errno));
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
  const bool same = now.st_size == at_open_.st_size && now.st_mtim.tv_sec == at_open_.st_mtim.tv_sec &&
                    now.st_mtim.tv_nsec == at_open_.st_mtim.tv_nsec;
  if (!same) return fail(changed_while_read_text(path_));
  return Done{};
}

}  // namespace orvessa
