#include "backend/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <utility>

#include <sys/file.h>

#include "backend/file_time.h"
#include "backend/os_error.h"
#include "backend/quoted_text.h"
#include "backend/replaced_file.h"
#include "backend/temporary_name.h"

namespace orvessa {
namespace {

// Writeback is started every this many bytes.
constexpr std::uint64_t kWritebackSlice = std::uint64_t{8} << 20;
// Fresh names tried when one is taken.
constexpr int kNameAttempts = 100;

// The part of the path up to and including its last "/" ("" for a bare name).
std::string folder_prefix_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string temporary_path_for(const std::string& target) {
  const std::string prefix = folder_prefix_of(target);
  return prefix + temporary_name_for(std::string_view(target).substr(prefix.size()));
}

// File systems without unnamed files answer O_TMPFILE with one of these (an old kernel opens the
// folder itself and refuses to write it).
bool refuses_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A new file in the target's folder with no name. Beside an existing file it is private to the
// owner until commit gives it that file's mode, so the plaintext is never more open than the file
// it replaces. Otherwise it is created with 0666, so that the umask (and a default ACL) shape it
// exactly as a plain create would.
int create_unnamed(const std::string& target, mode_t mode) {
  const std::string prefix = folder_prefix_of(target);
  return ::open(prefix.empty() ? "." : prefix.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

// A named temporary file, held locked while it is written so that a folder listing never takes
// it for an abandoned one.
int create_named(const std::string& target, mode_t mode, std::string& temporary) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = temporary_path_for(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      ::flock(fd, LOCK_EX | LOCK_NB);  // only a hint beside the age: some file systems have no locks
      return fd;
    }
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return -1;
}

// Gives the unnamed file `fd` the name `path`; fails with EEXIST where that name is taken.
int link_unnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error == EEXIST) return error;
  // Without /proc: the file itself, where the process may.
  return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : error;
}

// Renames without replacing: a target that appeared since it was checked is someone's new file.
// File systems without that kind of rename get a plain one.
int rename_into_free_place(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Makes the rename itself durable; a folder that cannot be flushed costs nothing but that.
void flush_folder(const std::string& target) {
  const std::string prefix = folder_prefix_of(target);
  const int fd = ::open(prefix.empty() ? "." : prefix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A file as a download of a pin with this recorded time writes it: that time to the nanosecond,
// which a save at the keyboard does not give.
bool carries_pin_time(const struct stat& status, std::int64_t modified_seconds) {
  return S_ISREG(status.st_mode) && status.st_mtim.tv_sec == modified_seconds && status.st_mtim.tv_nsec == 0;
}

}  // namespace

std::string file_changed_text(const std::string& target) {
  return "File changed during download, left as saved: " + quoted_text(target);
}

Result<AtomicFileWriter> AtomicFileWriter::create(const std::string& target, TemporaryFile kind,
                                                  NamedTemporaries* named) {
  if (target.find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
  AtomicFileWriter writer;
  writer.named_ = named;
  writer.target_ = target;
  writer.target_present_ = ::lstat(target.c_str(), &writer.target_at_start_) == 0;
  const mode_t mode = writer.target_present_ && S_ISREG(writer.target_at_start_.st_mode) ? 0600 : 0666;
  if (kind == TemporaryFile::unnamed_where_possible) writer.fd_ = create_unnamed(target, mode);
  if (kind == TemporaryFile::named || (writer.fd_ < 0 && refuses_unnamed_files(errno))) {
    writer.fd_ = create_named(target, mode, writer.temporary_);
    if (writer.fd_ >= 0 && named != nullptr && !named->add(writer.temporary_)) {
      writer.named_ = nullptr;
      writer.discard();
      return fail(os_error_text(ECANCELED));
    }
  }
  if (writer.fd_ < 0) return fail(os_error_text(errno));
  return writer;
}

AtomicFileWriter::~AtomicFileWriter() { discard(); }

AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      named_(other.named_),
      target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      target_present_(other.target_present_),
      target_at_start_(other.target_at_start_),
      written_(other.written_),
      flushed_(other.flushed_) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
  if (this != &other) {
    discard();
    fd_ = std::exchange(other.fd_, -1);
    named_ = other.named_;
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    target_present_ = other.target_present_;
    target_at_start_ = other.target_at_start_;
    written_ = other.written_;
    flushed_ = other.flushed_;
  }
  return *this;
}

void AtomicFileWriter::discard() noexcept {
  if (fd_ < 0) return;
  ::close(std::exchange(fd_, -1));
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  forget_temporary();
}

void AtomicFileWriter::forget_temporary() noexcept {
  if (named_ != nullptr && !temporary_.empty()) named_->remove(temporary_);
  temporary_.clear();
}

bool AtomicFileWriter::target_stood_as_listed(const std::optional<ListedFile>& listed,
                                              std::int64_t modified_seconds) const {
  const bool regular = target_present_ && S_ISREG(target_at_start_.st_mode);
  if (regular && carries_pin_time(target_at_start_, modified_seconds)) return true;
  if (!listed) return !regular;
  if (!regular) return false;
  if (listed->version) return file_version_text(target_at_start_) == *listed->version;
  return modified_whole_seconds(target_at_start_) == listed->modified &&
         static_cast<std::uint64_t>(target_at_start_.st_size) == listed->size;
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
  // Judged as late as possible: a save made while the file was written wins over it. A target
  // that appears between that look and the rename is judged the same way on a second look.
  bool refused = false;
  for (int look = 0; look < 2 && error == 0; ++look) {
    struct stat now {};
    const bool present = ::lstat(target_.c_str(), &now) == 0;
    const bool as_begun = present == target_present_ && (!present || same_file_state(target_at_start_, now));
    const bool same_download = present && carries_pin_time(now, modified_seconds);
    if (!as_begun && !same_download) {
      refused = true;
      break;
    }
    if (present && S_ISREG(now.st_mode)) {
      error = take_over_attributes(fd_, target_, now);
      if (error != 0) break;
    }
    if (!present) {
      // A new file: the unnamed one is linked straight under the target's name, which fails
      // where someone made a file there meanwhile, as the rename without replacing does.
      error = temporary_.empty() ? link_unnamed(fd_, target_) : rename_into_free_place(temporary_, target_);
      if (error == 0) forget_temporary();
      if (error == EEXIST) {
        error = 0;
        refused = look == 1;  // a second newcomer in a row: leave it be
        continue;
      }
      break;
    }
    for (int attempt = 0; temporary_.empty() && attempt < kNameAttempts; ++attempt) {
      const std::string path = temporary_path_for(target_);
      error = link_unnamed(fd_, path);
      if (error == 0) temporary_ = path;
      if (error != EEXIST) break;
    }
    if (error == 0) error = ::rename(temporary_.c_str(), target_.c_str()) == 0 ? 0 : errno;
    if (error == 0) forget_temporary();
    break;
  }
  if (refused) {
    discard();
    return fail(file_changed_text(target_));
  }
  // The bytes were flushed before the rename, so a failing close after it loses nothing.
  const bool placed = error == 0;
  discard();
  if (!placed) return fail(os_error_text(error));
  flush_folder(target_);
  return Done{};
}

}  // namespace orvessa
