#pragma once
// A file of known size sealed as it is sent: the upload's blob source reads the file in the pieces
// that the HTTP client asks for, encrypts each where it lies and hands out nonce, ciphertext and
// tag in turn, so memory stays the same whatever the file's size. The blob's size (contents + 28)
// is announced before the first byte; a file that turns out shorter, longer or changed is refused
// before its tag, so the service never gets a whole body and pins nothing.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "backend/blob.h"
#include "backend/pinning_client.h"
#include "backend/upload_file.h"

namespace orvessa {

class FileSealingStream final : public BlobSource {
 public:
  // `file` must outlive the stream and have a known size.
  FileSealingStream(const UploadFile& file, BlobSealer sealer);

  std::uint64_t size() const override { return contents_ + kBlobOverhead; }
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override;
  std::string failure_text() const override { return failure_; }

  // Every byte of the contents was read, found to be one version of the file, and sealed.
  bool sealed() const { return sealed_; }
  std::uint64_t contents_size() const { return contents_; }

 private:
  enum class Phase { nonce, contents, tag, done };
  std::optional<std::size_t> refuse(std::string text);
  bool end_of_contents();

  const UploadFile& file_;
  BlobSealer sealer_;
  std::uint64_t contents_ = 0;
  std::uint64_t read_ = 0;
  std::size_t given_in_phase_ = 0;
  Phase phase_ = Phase::nonce;
  bool sealed_ = false;
  std::array<std::uint8_t, kBlobTagSize> tag_{};
  std::string failure_;
};

// Reads the file to its end without keeping it (for a call that fails after the read); gives
// the count. Errors: the operating system's text, changed_while_read_text.
Result<std::uint64_t> read_through(const UploadFile& file);

}  // namespace orvessa
