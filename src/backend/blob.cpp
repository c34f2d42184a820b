#include "backend/blob.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace orvessa {
namespace {

struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

// EVP takes int lengths: longer buffers go through in slices, still one pass over the data.
constexpr std::size_t kSlice = std::size_t{1} << 30;

Failure cipher_failure() { return fail(std::string(kCipherErrorText)); }
Failure invalid_key_length() { return fail(std::string(kInvalidKeyLengthText)); }
Failure decrypt_failure() { return fail(std::string(kDecryptFailedPrefix) + std::string(kCipherErrorText)); }

CipherContext start_cipher(bool encrypt, std::span<const std::uint8_t> key, const std::uint8_t* nonce) {
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return context;
  const int ok = encrypt ? EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce)
                         : EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce);
  if (ok != 1) context.reset();
  return context;
}

// Encrypts n bytes from in to out (in == out allowed) and writes the tag. The nonce is 12 bytes,
// which is the cipher's default IV length.
bool gcm_seal(std::span<const std::uint8_t> key, const std::uint8_t* nonce, const std::uint8_t* in,
              std::uint8_t* out, std::size_t n, std::uint8_t* tag) {
  CipherContext context = start_cipher(true, key, nonce);
  if (!context) return false;
  for (std::size_t done = 0; done < n;) {
    const std::size_t slice = std::min(kSlice, n - done);
    int written = 0;
    if (EVP_EncryptUpdate(context.get(), out + done, &written, in + done, static_cast<int>(slice)) != 1) return false;
    done += slice;
  }
  int final_written = 0;
  if (EVP_EncryptFinal_ex(context.get(), out + n, &final_written) != 1) return false;
  return EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kBlobTagSize), tag) == 1;
}

// Decrypts n bytes from in to out (in == out allowed) and verifies the tag. On failure the caller
// wipes out: it holds unverified plaintext.
bool gcm_open(std::span<const std::uint8_t> key, const std::uint8_t* nonce, const std::uint8_t* in,
              std::uint8_t* out, std::size_t n, const std::uint8_t* tag) {
  CipherContext context = start_cipher(false, key, nonce);
  if (!context) return false;
  std::array<std::uint8_t, kBlobTagSize> expected{};
  std::memcpy(expected.data(), tag, kBlobTagSize);  // the tag may lie inside the buffer being written
  if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kBlobTagSize), expected.data()) != 1) {
    return false;
  }
  for (std::size_t done = 0; done < n;) {
    const std::size_t slice = std::min(kSlice, n - done);
    int written = 0;
    if (EVP_DecryptUpdate(context.get(), out + done, &written, in + done, static_cast<int>(slice)) != 1) return false;
    done += slice;
  }
  int final_written = 0;
  return EVP_DecryptFinal_ex(context.get(), out + n, &final_written) == 1;
}

}  // namespace

Status seal_blob_in_place(std::span<const std::uint8_t> key, std::span<std::uint8_t> buffer, RandomFill random) {
  if (key.size() != kBlobKeySize) return invalid_key_length();
  if (buffer.size() < kBlobOverhead) return cipher_failure();
  const std::size_t n = buffer.size() - kBlobOverhead;
  if (n > kBlobMaxPlaintext) return cipher_failure();
  auto drawn = random(buffer.first(kBlobNonceSize));
  if (!drawn) return drawn.failure();
  std::uint8_t* text = buffer.data() + kBlobNonceSize;
  if (!gcm_seal(key, buffer.data(), text, text, n, text + n)) return cipher_failure();
  return Done{};
}

Result<Bytes> seal_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext,
                        RandomFill random) {
  if (key.size() != kBlobKeySize) return invalid_key_length();
  if (plaintext.size() > kBlobMaxPlaintext) return cipher_failure();
  Bytes blob(plaintext.size() + kBlobOverhead);
  auto drawn = random(std::span(blob).first(kBlobNonceSize));
  if (!drawn) return drawn.failure();
  // Encrypted straight from the caller's buffer into the blob: one pass, no staging copy.
  std::uint8_t* text = blob.data() + kBlobNonceSize;
  if (!gcm_seal(key, blob.data(), plaintext.data(), text, plaintext.size(), text + plaintext.size())) {
    return cipher_failure();
  }
  return blob;
}

Result<std::span<std::uint8_t>> open_blob_in_place(std::span<const std::uint8_t> key, std::span<std::uint8_t> blob) {
  if (blob.size() < kBlobNonceSize) return fail(std::string(kBlobTooShortText));
  if (key.size() != kBlobKeySize) return invalid_key_length();
  if (blob.size() < kBlobOverhead) return decrypt_failure();
  const std::size_t n = blob.size() - kBlobOverhead;
  std::uint8_t* text = blob.data() + kBlobNonceSize;
  if (!gcm_open(key, blob.data(), text, text, n, text + n)) {
    OPENSSL_cleanse(text, n);
    return decrypt_failure();
  }
  return blob.subspan(kBlobNonceSize, n);
}

Result<Bytes> open_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> blob) {
  if (blob.size() < kBlobNonceSize) return fail(std::string(kBlobTooShortText));
  if (key.size() != kBlobKeySize) return invalid_key_length();
  if (blob.size() < kBlobOverhead) return decrypt_failure();
  const std::size_t n = blob.size() - kBlobOverhead;
  Bytes plaintext(n);
  const std::uint8_t* text = blob.data() + kBlobNonceSize;
  if (!gcm_open(key, blob.data(), text, plaintext.data(), n, text + n)) {
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    return decrypt_failure();
  }
  return plaintext;
}

}  // namespace orvessa
