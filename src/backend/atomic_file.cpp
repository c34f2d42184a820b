#include "backend/atomic_file.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend/os_error.h"
#include "backend/random_source.h"

namespace orvessa {
namespace {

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

// Creates a new file next to the target with a name no one else has. Created with mode 0666 so
// that the umask (and a default ACL) shape it exactly as a plain create would.
int create_temporary(const std::string& target, std::string& temporary) {
  const std::string prefix = folder_prefix_of(target);
  // A shortened name keeps the temporary name within the file system's name limit.
  const std::string base = target.substr(prefix.size(), 96);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = prefix + "." + base + ".orvessa-" + random_suffix();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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

// Writes in slices and starts the disk writeback of each slice at once, so that flushing runs
// alongside the writing instead of after it.
int write_all(int fd, std::span<const std::uint8_t> contents) {
  constexpr std::size_t kSlice = std::size_t{8} << 20;
  std::size_t done = 0;
  std::size_t flushed = 0;
  while (done < contents.size()) {
    const std::size_t want = std::min(kSlice, contents.size() - done);
    const ssize_t count = ::write(fd, contents.data() + done, want);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(count);
    if (done - flushed >= kSlice || done == contents.size()) {
      // Only a hint to the kernel: fsync below is what makes the bytes durable.
      ::sync_file_range(fd, static_cast<off_t>(flushed), static_cast<off_t>(done - flushed), SYNC_FILE_RANGE_WRITE);
      flushed = done;
    }
  }
  return 0;
}

}  // namespace

Status write_file_atomically(const std::string& target, std::span<const std::uint8_t> contents,
                             std::int64_t modified_seconds) {
  if (target.find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
  std::string temporary;
  const int fd = create_temporary(target, temporary);
  if (fd < 0) return fail(os_error_text(errno));

  int error = write_all(fd, contents);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (error == 0) {
    // The file keeps the pin's time, so the next sync sees file and pin as equal.
    const struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(modified_seconds), 0}};
    if (::futimens(fd, times) != 0) error = errno;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return fail(os_error_text(error));
  }
  flush_folder(target);
  return Done{};
}

}  // namespace orvessa
