#include "backend/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <sys/stat.h>

#include "backend/os_error.h"
#include "backend/quoted_text.h"
#include "backend/random_source.h"

namespace orvessa {
namespace {

// Writeback is started every this many bytes.
constexpr std::uint64_t kWritebackSlice = std::uint64_t{8} << 20;

// The part of the path up to and including its last "/" ("" for a bare name).
std::string folder_prefix_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string random_suffix() {
  std::uint8_t bytes[6] = {};
  std::uint64_t fallback = static_cast<std::uint64_t>(::getpid());
  if (!fill_random(bytes)) {
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(fallback++);
  }
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  std::string suffix;
  for (const auto byte : bytes) {
    suffix.push_back(kDigits[byte & 31u]);
    suffix.push_back(kDigits[(byte >> 5) & 7u]);
  }
  return suffix;
}

bool regular_file_status(const std::string& path, struct stat& status) {
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Creates a new file next to the target with a name no one else has. Beside an existing file it
// is private to the owner until commit gives it that file's mode, so the plaintext is never more
// open than the file it replaces. Otherwise it is created with 0666, so that the umask (and a
// default ACL) shape it exactly as a plain create would.
int create_temporary(const std::string& target, std::string& temporary) {
  struct stat existing {};
  const mode_t mode = regular_file_status(target, existing) ? 0600 : 0666;
  const std::string prefix = folder_prefix_of(target);
  // A shortened name keeps the temporary name within the file system's name limit.
  const std::string base = target.substr(prefix.size(), 96);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = prefix + "." + base + ".orvessa-" + random_suffix();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Makes the rename itself durable; a folder that cannot be flushed costs nothing but that.
void flush_folder(const std::string& target) {
  const std::string prefix = folder_prefix_of(target);
  const int fd = ::open(prefix.empty() ? "." : prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Gives the new file the replaced file's owner, group and permission bits. Owner and group are
// set as far as the process may (a plain user keeps its own owner, and a group it belongs to);
// the permission bits come after, since a change of owner clears the set-id bits.
int take_over_mode(int fd, const struct stat& replaced) {
  struct stat current {};
  if (::fstat(fd, &current) != 0) return errno;
  if (current.st_uid != replaced.st_uid || current.st_gid != replaced.st_gid) {
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
  }
  return ::fchmod(fd, replaced.st_mode & 07777) == 0 ? 0 : errno;
}

bool saved_after(const struct stat& status, std::int64_t modified_seconds) {
  const std::int64_t seconds = status.st_mtim.tv_sec;
  return seconds > modified_seconds || (seconds == modified_seconds && status.st_mtim.tv_nsec > 0);
}

// Renames without replacing: a target that appeared since it was checked is someone's new file.
// File systems without that kind of rename get a plain one.
int rename_into_free_place(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The text of a commit refused because the target was saved after the time the new file carries.
std::string changed_during_write_text(const std::string& target) {
  return "File changed during download, left as saved: " + quoted_text(target);
}

}  // namespace

Result<AtomicFileWriter> AtomicFileWriter::create(const std::string& target) {
  if (target.find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
  AtomicFileWriter writer;
  writer.target_ = target;
  writer.fd_ = create_temporary(target, writer.temporary_);
  if (writer.fd_ < 0) return fail(os_error_text(errno));
  return writer;
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      written_(other.written_),
      flushed_(other.flushed_) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    written_ = other.written_;
    flushed_ = other.flushed_;
  }
  return *this;
}

void AtomicFileWriter::discard() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  ::unlink(temporary_.c_str());
  fd_ = -1;
}

Status AtomicFileWriter::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // In slices, so that writeback of a large buffer starts while the rest is still written.
    const std::size_t slice = std::min<std::size_t>(bytes.size() - done, kWritebackSlice - (written_ - flushed_));
    const ssize_t count = ::write(fd_, bytes.data() + done, slice);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    done += static_cast<std::size_t>(count);
    written_ += static_cast<std::uint64_t>(count);
    if (written_ - flushed_ >= kWritebackSlice) {
      // Only a hint to the kernel: the fsync of commit is what makes the bytes durable.
      ::sync_file_range(fd_, static_cast<off_t>(flushed_), static_cast<off_t>(written_ - flushed_),
                        SYNC_FILE_RANGE_WRITE);
      flushed_ = written_;
    }
  }
  return Done{};
}

Status AtomicFileWriter::commit(std::int64_t modified_seconds) {
  int error = ::fsync(fd_) == 0 ? 0 : errno;
  if (error == 0) {
    // The file keeps the pin's time, so the next sync sees file and pin as equal.
    const struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(modified_seconds), 0}};
    if (::futimens(fd_, times) != 0) error = errno;
  }
  // Checked as late as possible: a save made while the file was written wins over it. A target
  // that appears between the check and the rename is judged the same way on a second look, so a
  // file that someone just created stays, and one that another download just wrote is replaced.
  bool refused = false;
  for (int look = 0; look < 2 && error == 0; ++look) {
    struct stat replaced {};
    const bool replacing = ::lstat(target_.c_str(), &replaced) == 0;
    if (replacing && S_ISREG(replaced.st_mode)) {
      if (saved_after(replaced, modified_seconds)) {
        refused = true;
        break;
      }
      error = take_over_mode(fd_, replaced);
      if (error != 0) break;
    }
    error = replacing ? (::rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno)
                      : rename_into_free_place(temporary_, target_);
    if (error != EEXIST || replacing) break;
    refused = look == 1;  // a second newcomer in a row: leave it be
    if (!refused) error = 0;
  }
  if (refused) {
    discard();
    return fail(changed_during_write_text(target_));
  }
  // The bytes were flushed before the rename, so a failing close after it loses nothing.
  const bool renamed = error == 0;
  ::close(std::exchange(fd_, -1));
  if (!renamed) {
    ::unlink(temporary_.c_str());
    return fail(os_error_text(error));
  }
  flush_folder(target_);
  return Done{};
}

}  // namespace orvessa
