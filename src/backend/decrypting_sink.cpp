#include "backend/decrypting_sink.h"

#include <algorithm>
#include <utility>

#include <openssl/crypto.h>

namespace orvessa {
namespace {

// The HTTP client hands the body over in small pieces (16 KiB); their plaintext is gathered and
// written in writes of about this size, so a large file costs a few hundred system calls, not
// tens of thousands. The writes go on in a second thread while the next pieces are decrypted.
constexpr std::size_t kWriteSize = std::size_t{2} << 20;
// A larger piece is decrypted in slices of this size.
constexpr std::size_t kPieceLimit = std::size_t{512} << 10;
// Writes stay whole pages, so no page of the file is copied into twice.
constexpr std::size_t kPageSize = 4096;
constexpr std::size_t kBufferSize = kWriteSize + kPieceLimit + kBlobTagSize;

}  // namespace

DecryptingSink::DecryptingSink(std::span<const std::uint8_t> key, AtomicFileWriter* file) : opener_(key) {
  if (file != nullptr) {
    writer_.emplace(*file, kBufferSize);
  } else {
    unwritten_.resize(kPieceLimit + kBlobTagSize);
  }
}

DecryptingSink::~DecryptingSink() { OPENSSL_cleanse(unwritten_.data(), unwritten_.size()); }

bool DecryptingSink::take(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto piece = bytes.first(std::min(bytes.size(), kPieceLimit));
    bytes = bytes.subspan(piece.size());
    // Without a file the plaintext is only decrypted: it lands at the start each time.
    std::uint8_t* out = writer_ ? writer_->room(filled_, piece.size() + kBlobTagSize) : unwritten_.data();
    const auto opened = opener_.open(piece, out);
    if (!opened) {
      failure_ = opener_.finish().error();
      return false;
    }
    if (!writer_) continue;
    filled_ += *opened;
    if (filled_ < kWriteSize) continue;
    const std::size_t whole_pages = filled_ - filled_ % kPageSize;
    if (auto handed = writer_->hand_over(whole_pages, filled_ - whole_pages); !handed) {
      failure_ = handed.error();
      return false;
    }
    filled_ -= whole_pages;
  }
  return true;
}

Status DecryptingSink::flush() {
  if (!writer_) return Done{};
  return writer_->finish(std::exchange(filled_, 0));
}

}  // namespace orvessa
