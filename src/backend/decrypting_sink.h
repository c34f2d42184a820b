#pragma once
// DecryptingSink: opens a blob as its bytes arrive from the gateway and writes the plaintext to
// the download's temporary file, so no whole blob or file is held in memory.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/atomic_file.h"
#include "backend/blob.h"
#include "backend/pinning_client.h"
#include "backend/write_behind.h"
#include "core/result.h"

namespace orvessa {

// Writes to `file` when there is one: without it the blob is still checked, so the call fails
// where it always did. The plaintext written is unverified until opener().finish() succeeds.
class DecryptingSink final : public BlobSink {
 public:
  DecryptingSink(std::span<const std::uint8_t> key, AtomicFileWriter* file);
  ~DecryptingSink() override;
  DecryptingSink(const DecryptingSink&) = delete;
  DecryptingSink& operator=(const DecryptingSink&) = delete;

  bool take(std::span<const std::uint8_t> bytes) override;
  std::string failure_text() const override { return failure_; }

  // Writes the plaintext still gathered and waits for every write.
  Status flush();

  BlobOpener& opener() { return opener_; }

 private:
  BlobOpener opener_;
  std::optional<WriteBehind> writer_;
  std::vector<std::uint8_t> unwritten_;
  std::size_t filled_ = 0;
  std::string failure_;
};

}  // namespace orvessa
