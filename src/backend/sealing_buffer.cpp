#include "backend/sealing_buffer.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "backend/os_error.h"

namespace orvessa {
namespace {

// Room for `contents` bytes plus the blob's overhead; bytes are left uninitialised, since the
// read fills them.
LargeBuffer allocate(std::size_t contents) { return LargeBuffer(contents + kBlobOverhead); }

}  // namespace

Result<SealingBuffer> read_file_for_sealing(const UploadFile& file) {
  // The size at opening is a first guess; the read goes on to the end of the file.
  std::size_t capacity = static_cast<std::size_t>(file.size_at_open());
  SealingBuffer buffer;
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
      const ssize_t extra = file.read_some(probe, sizeof probe);
      if (extra < 0) return fail(os_error_text(errno));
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
    const ssize_t count = file.read_some(buffer.memory.data() + kBlobNonceSize + filled, capacity - filled);
    if (count < 0) return fail(os_error_text(errno));
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  buffer.contents_size = filled;
  return buffer;
}

}  // namespace orvessa
