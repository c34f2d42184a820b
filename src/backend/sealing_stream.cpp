/*
 * FileSealingStream hands out a blob in three parts: the sealer's nonce, then the file's contents,
 * then the tag. The contents are read straight into the caller's buffer and sealed there.
 * given_in_phase_ counts the bytes already given from the current fixed part. The tag becomes
 * available only after the file ends exactly at the announced size and passes check_unchanged. Any
 * failure stores its text and moves the stream to done. read_through only counts a file's bytes
 * and keeps none.
 */
#include "backend/sealing_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "backend/os_error.h"

namespace orvessa {
namespace {

std::size_t copy_part(std::span<const std::uint8_t> part, std::size_t& given, std::span<std::uint8_t> out) {
  // given must not pass part.size(). Example: a 12-byte nonce with given 5 and 4 bytes of room
  // copies 4 bytes and leaves given at 9.
  const std::size_t length = std::min(out.size(), part.size() - given);
  std::memcpy(out.data(), part.data() + given, length);
  given += length;
  return length;
}

}  // namespace

FileSealingStream::FileSealingStream(const UploadFile& file, BlobSealer sealer)
    : file_(file), sealer_(std::move(sealer)), contents_(file.size_at_open()) {}

std::optional<std::size_t> FileSealingStream::refuse(std::string text) {
  failure_ = std::move(text);
  phase_ = Phase::done;
  return std::nullopt;
}

// The last content byte was read: the file must end here and still be the version it was.
bool FileSealingStream::end_of_contents() {
  // Any byte past the announced size means the file grew during the read.
  std::uint8_t probe = 0;
  const ssize_t extra = file_.read_some(&probe, 1);
  std::string failure;
  if (extra < 0) {
    failure = os_error_text(errno);
  } else if (extra > 0) {
    failure = changed_while_read_text(file_.path());  // longer than announced
  } else if (auto same = file_.check_unchanged(); !same) {
    failure = same.error();
  } else if (!sealer_.finish(tag_)) {
    failure = std::string(kCipherErrorText);
  }
  if (!failure.empty()) {
    refuse(std::move(failure));
    return false;
  }
  sealed_ = true;
  phase_ = Phase::tag;
  given_in_phase_ = 0;
  return true;
}

std::optional<std::size_t> FileSealingStream::read(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const auto room = out.subspan(filled);
    switch (phase_) {
      case Phase::nonce:
        filled += copy_part(sealer_.nonce(), given_in_phase_, room);
        if (given_in_phase_ == kBlobNonceSize) phase_ = Phase::contents;
        break;
      case Phase::contents: {
        // Once the contents are complete, the loop goes on and puts the tag's bytes into the same
        // call's buffer.
        if (read_ == contents_) {
          if (!end_of_contents()) return std::nullopt;
          break;
        }
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(room.size(), contents_ - read_));
        const ssize_t count = file_.read_some(room.data(), want);
        if (count < 0) return refuse(os_error_text(errno));
        if (count == 0) return refuse(changed_while_read_text(file_.path()));  // shorter than announced
        const auto length = static_cast<std::size_t>(count);
        if (!sealer_.seal(room.data(), room.data(), length)) return refuse(std::string(kCipherErrorText));
        read_ += length;
        filled += length;
        // One read per call: the client sends what is ready instead of waiting for a full buffer.
        return filled;
      }
      case Phase::tag:
        filled += copy_part(tag_, given_in_phase_, room);
        if (given_in_phase_ == kBlobTagSize) phase_ = Phase::done;
        break;
      // Once done, a call returns 0, and after a refusal that happens before any tag byte is
      // given.
      case Phase::done: return filled;
    }
  }
  return filled;
}

Result<std::uint64_t> read_through(const UploadFile& file) {
  std::vector<std::uint8_t> chunk(std::size_t{1} << 20);
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t count = file.read_some(chunk.data(), chunk.size());
    // errno is read at once, before anything else can overwrite it.
    if (count < 0) return fail(os_error_text(errno));
    if (count == 0) break;
    total += static_cast<std::uint64_t>(count);
  }
  if (auto same = file.check_unchanged(); !same) return same.failure();
  return total;
}

}  // namespace orvessa
