#pragma once
// The encrypted blob: 12-byte random nonce | AES-256-GCM ciphertext | 16-byte tag, no associated
// data, no header. The key must be exactly 32 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "backend/app_state.h"
#include "backend/random_source.h"
#include "core/result.h"

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace orvessa {

inline constexpr std::size_t kBlobNonceSize = 12;
inline constexpr std::size_t kBlobTagSize = 16;
inline constexpr std::size_t kBlobOverhead = kBlobNonceSize + kBlobTagSize;
inline constexpr std::size_t kBlobKeySize = 32;
// Longest plaintext the cipher takes; a longer one is refused with kCipherErrorText.
inline constexpr std::uint64_t kBlobMaxPlaintext = std::uint64_t{1} << 36;

// One text for every failure of the cipher; it names no cause, so a wrong key and damaged data read alike.
inline constexpr std::string_view kCipherErrorText = "authenticated encryption failed";
inline constexpr std::string_view kInvalidKeyLengthText = "Invalid Length";
inline constexpr std::string_view kBlobTooShortText = "Encrypted data is too short to contain nonce";
inline constexpr std::string_view kDecryptFailedPrefix = "Failed to decrypt: ";

// Seals plaintext into a new blob of plaintext.size() + 28 bytes (seal_blob_in_place over a copy).
// Errors: "Invalid Length" (key not 32 bytes), kCipherErrorText, or the random source's text.
Result<Bytes> seal_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext,
                        RandomFill random = fill_random);

// Opens a blob into a new plaintext buffer (open_blob_in_place over a copy). Errors, in the order
// they are tested: kBlobTooShortText (under 12 bytes), "Invalid Length", "Failed to decrypt: " +
// kCipherErrorText.
Result<Bytes> open_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> blob);

// In-place sealing. buffer is [12 bytes room][plaintext][16 bytes room] and becomes the blob;
// the plaintext is encrypted where it lies, in one pass. Same errors as seal_blob; a buffer
// shorter than 28 bytes fails with kCipherErrorText. On failure the buffer's contents are unspecified.
Status seal_blob_in_place(std::span<const std::uint8_t> key, std::span<std::uint8_t> buffer,
                          RandomFill random = fill_random);

// In-place opening: decrypts the ciphertext where it lies and gives the plaintext's range inside
// blob (bytes 12 to size - 16). Same errors as open_blob; on failure the range is wiped, so no
// unverified plaintext is left in the buffer.
Result<std::span<std::uint8_t>> open_blob_in_place(std::span<const std::uint8_t> key, std::span<std::uint8_t> blob);

// ---- The same blob sealed and opened as its bytes move --------------------------------------
// One cipher operation over the whole contents, fed in pieces of any size, so that no whole file
// or blob is held in memory; the bytes are exactly those of seal_blob and open_blob.

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const noexcept;
};
using StreamCipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

class BlobSealer {
 public:
  // Draws the nonce and sets up the cipher. Errors: "Invalid Length", kCipherErrorText, the
  // random source's text.
  static Result<BlobSealer> start(std::span<const std::uint8_t> key, RandomFill random = fill_random);

  const std::array<std::uint8_t, kBlobNonceSize>& nonce() const { return nonce_; }
  // Encrypts the next `n` bytes of the contents from `in` to `out` (in == out allowed). False when
  // the cipher refuses (more than kBlobMaxPlaintext in all).
  bool seal(const std::uint8_t* in, std::uint8_t* out, std::size_t n);
  // Ends the contents and gives the tag; false when the cipher fails.
  bool finish(std::array<std::uint8_t, kBlobTagSize>& tag);

 private:
  StreamCipherContext context_;
  std::array<std::uint8_t, kBlobNonceSize> nonce_{};
  std::uint64_t sealed_ = 0;
};

class BlobOpener {
 public:
  // The key is copied; a key of the wrong length is only reported by finish, as open_blob does.
  explicit BlobOpener(std::span<const std::uint8_t> key);
  ~BlobOpener();
  BlobOpener(const BlobOpener&) = delete;
  BlobOpener& operator=(const BlobOpener&) = delete;

  // Takes the next bytes of the blob and writes the plaintext that they free into `out`, which
  // must have room for in.size() + kBlobTagSize bytes; gives the count written. The last 16 bytes
  // seen are held back, since they may be the tag. That plaintext is unverified until finish
  // succeeds. None when the blob cannot open whatever follows (longer than the cipher takes).
  std::optional<std::size_t> open(std::span<const std::uint8_t> in, std::uint8_t* out);

  // Checks the tag once the whole blob was given. Errors as open_blob, in its order.
  Status finish();

  std::uint64_t blob_size() const { return received_; }

 private:
  std::size_t decrypt(const std::uint8_t* in, std::size_t n, std::uint8_t* out);

  std::array<std::uint8_t, kBlobKeySize> key_{};
  bool key_fits_ = false;
  StreamCipherContext context_;
  std::array<std::uint8_t, kBlobNonceSize> nonce_{};
  std::array<std::uint8_t, kBlobTagSize> held_{};  // the last bytes seen: the tag at the end
  std::size_t held_size_ = 0;
  std::uint64_t received_ = 0;
  bool failed_ = false;
};

}  // namespace orvessa
