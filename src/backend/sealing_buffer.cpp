#include "backend/sealing_buffer.h"

#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backend/file_time.h"
#include "backend/os_error.h"

namespace orvessa {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool same_version(const struct stat& before, const struct stat& after) {
  return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// Room for `contents` bytes plus the blob's overhead; bytes are left uninitialised, since the
// read fills them.
LargeBuffer allocate(std::size_t contents) { return LargeBuffer(contents + kBlobOverhead); }

}  // namespace

Result<SealingBuffer> read_file_for_sealing(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail(os_error_text(EINVAL));
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return fail(os_error_text(errno));
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return fail(os_error_text(errno));

  // The size at opening is a first guess; the read goes on to the end of the file.
  std::size_t capacity = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0;
  SealingBuffer buffer;
  buffer.modified_seconds = modified_whole_seconds(status);
  try {
    buffer.memory = allocate(capacity);
  } catch (const std::bad_alloc&) {
    return fail("memory allocation of " + std::to_string(capacity + kBlobOverhead) + " bytes failed");
  }
  std::size_t filled = 0;
  for (;;) {
    if (filled == capacity) {
      // Full: probe for more before growing, so a file of the expected size costs no copy.
      std::uint8_t probe[8192];
      const ssize_t extra = ::read(file.get(), probe, sizeof probe);
      if (extra < 0) {
        if (errno == EINTR) continue;
        return fail(os_error_text(errno));
      }
      if (extra == 0) break;
      const std::size_t grown = (capacity + sizeof probe) * 2;
      try {
        auto bigger = allocate(grown);
        std::memcpy(bigger.data() + kBlobNonceSize, buffer.memory.data() + kBlobNonceSize, filled);
        buffer.memory = std::move(bigger);
      } catch (const std::bad_alloc&) {
        return fail("memory allocation of " + std::to_string(grown + kBlobOverhead) + " bytes failed");
      }
      capacity = grown;
      std::memcpy(buffer.memory.data() + kBlobNonceSize + filled, probe, static_cast<std::size_t>(extra));
      filled += static_cast<std::size_t>(extra);
      continue;
    }
    const ssize_t count = ::read(file.get(), buffer.memory.data() + kBlobNonceSize + filled, capacity - filled);
    if (count < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  buffer.contents_size = filled;
  struct stat after {};
  if (::fstat(file.get(), &after) != 0) return fail(os_error_text(errno));
  buffer.changed_while_read = !same_version(status, after);
  return buffer;
}

}  // namespace orvessa
