#pragma once
// The encrypted blob: 12-byte random nonce | AES-256-GCM ciphertext | 16-byte tag, no associated
// data, no header. The key must be exactly 32 bytes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "backend/app_state.h"
#include "backend/random_source.h"
#include "core/result.h"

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

// Seals plaintext into a new blob of plaintext.size() + 28 bytes.
// Errors: "Invalid Length" (key not 32 bytes), kCipherErrorText, or the random source's text.
Result<Bytes> seal_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext,
                        RandomFill random = fill_random);

// Opens a blob into a new plaintext buffer. Errors, in the order they are tested:
// kBlobTooShortText (under 12 bytes), "Invalid Length", "Failed to decrypt: " + kCipherErrorText.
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

}  // namespace orvessa
