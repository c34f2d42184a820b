#pragma once
// Reading a whole file into a buffer shaped for sealing in place: 12 bytes of room for the nonce,
// the contents, 16 bytes of room for the tag. The file is held in memory once: the form for a file
// whose size is not known in advance (larger files of known size are streamed, sealing_stream.h).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "backend/blob.h"
#include "backend/large_buffer.h"
#include "backend/upload_file.h"
#include "core/result.h"

namespace orvessa {

struct SealingBuffer {
  LargeBuffer memory;
  std::size_t contents_size = 0;

  // The whole buffer: what seal_blob_in_place takes and turns into the blob.
  std::span<std::uint8_t> whole() const { return {memory.data(), contents_size + kBlobOverhead}; }
};

// Reads the file to its end (also past the size it had when opened). Errors are the operating
// system's error text, e.g. "Is a directory (os error 21)".
Result<SealingBuffer> read_file_for_sealing(const UploadFile& file);

}  // namespace orvessa
