#pragma once
// Reading a whole file into a buffer shaped for sealing in place: 12 bytes of room for the nonce,
// the contents, 16 bytes of room for the tag. The file is held in memory once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "backend/blob.h"
#include "backend/large_buffer.h"
#include "core/result.h"

namespace orvessa {

struct SealingBuffer {
  LargeBuffer memory;
  std::size_t contents_size = 0;
  // The file's modification time in whole seconds (0 before 1970), taken from the open file
  // before the first byte was read, so an edit saved in a later second leaves the file newer
  // than the pin that records this time.
  std::uint64_t modified_seconds = 0;
  // Its size or modification time (to the nanosecond) differed at the end of the read from the
  // start: the contents may mix two versions.
  bool changed_while_read = false;

  // The whole buffer: what seal_blob_in_place takes and turns into the blob.
  std::span<std::uint8_t> whole() const { return {memory.data(), contents_size + kBlobOverhead}; }
};

// Reads the file to its end (also past the size it had when opened). Errors are the operating
// system's error text, e.g. "No such file or directory (os error 2)" or "Is a directory (os error 21)".
Result<SealingBuffer> read_file_for_sealing(const std::string& path);

}  // namespace orvessa
