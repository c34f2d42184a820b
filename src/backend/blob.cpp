/*
 * Seals and opens the blob (nonce, then AES-256-GCM ciphertext, then tag) with OpenSSL's EVP
 * interface, either whole in a buffer or piece by piece. The whole-buffer forms run the cipher in
 * place over the middle of the buffer, and the copying forms only wrap them. BlobSealer and
 * BlobOpener each keep one cipher context across calls. The sealer draws its nonce at start, then
 * takes the contents, and finish gives the tag. The opener gathers the first 12 bytes as the nonce
 * before it starts its context, and it always holds back the last 16 bytes seen, since only finish
 * can know they are the tag.
 */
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

using CipherContext = StreamCipherContext;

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
  // A failed init frees the context, so callers need only test it for null.
  if (ok != 1) context.reset();
  return context;
}

// Encrypts n bytes from in to out (in == out allowed) and writes the tag. The nonce is 12 bytes,
// which is the cipher's default IV length.
bool gcm_seal(std::span<const std::uint8_t> key, const std::uint8_t* nonce, const std::uint8_t* in, std::uint8_t* out,
              std::size_t n, std::uint8_t* tag) {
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
bool gcm_open(std::span<const std::uint8_t> key, const std::uint8_t* nonce, const std::uint8_t* in, std::uint8_t* out,
              std::size_t n, const std::uint8_t* tag) {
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
  // Less than 28 bytes leaves no room for both the nonce and the tag; exactly 28 seals an empty
  // plaintext to a nonce plus a tag.
  if (buffer.size() < kBlobOverhead) return cipher_failure();
  const std::size_t n = buffer.size() - kBlobOverhead;
  if (n > kBlobMaxPlaintext) return cipher_failure();
  // The nonce is drawn straight into the buffer's first 12 bytes, which gcm_seal then reads as the
  // IV.
  auto drawn = random(buffer.first(kBlobNonceSize));
  if (!drawn) return drawn.failure();
  std::uint8_t* text = buffer.data() + kBlobNonceSize;
  // A 100-byte buffer holds 72 bytes of text at offsets 12 to 83, which are encrypted where they
  // lie, and the tag is written to 84 to 99.
  if (!gcm_seal(key, buffer.data(), text, text, n, text + n)) return cipher_failure();
  return Done{};
}

Result<std::span<std::uint8_t>> open_blob_in_place(std::span<const std::uint8_t> key, std::span<std::uint8_t> blob) {
  // Tested before the key so that a 5-byte blob reports the short-blob text even when the key is
  // wrong, as the documented order requires.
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

// The copying forms are the in-place ones over a buffer of their own.

Result<Bytes> seal_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext, RandomFill random) {
  // Refused before the buffer is made, with the in-place form's texts.
  if (key.size() != kBlobKeySize) return invalid_key_length();
  if (plaintext.size() > kBlobMaxPlaintext) return cipher_failure();
  Bytes blob(plaintext.size() + kBlobOverhead);
  std::copy(plaintext.begin(), plaintext.end(), blob.begin() + kBlobNonceSize);
  if (auto sealed = seal_blob_in_place(key, blob, random); !sealed) return sealed.failure();
  return blob;
}

Result<Bytes> open_blob(std::span<const std::uint8_t> key, std::span<const std::uint8_t> blob) {
  Bytes buffer(blob.begin(), blob.end());
  auto opened = open_blob_in_place(key, buffer);
  if (!opened) return opened.failure();
  // The plaintext moves to the front of the same buffer: no second copy of it is left behind.
  const std::size_t n = opened.value().size();
  // Erasing the 12 nonce bytes moves the plaintext and the tag to the front, and resize drops the
  // tag; a 40-byte blob leaves 12 bytes of plaintext.
  buffer.erase(buffer.begin(), buffer.begin() + kBlobNonceSize);
  buffer.resize(n);
  return buffer;
}

void CipherContextFree::operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }

Result<BlobSealer> BlobSealer::start(std::span<const std::uint8_t> key, RandomFill random) {
  if (key.size() != kBlobKeySize) return invalid_key_length();
  BlobSealer sealer;
  auto drawn = random(sealer.nonce_);
  if (!drawn) return drawn.failure();
  sealer.context_ = start_cipher(true, key, sealer.nonce_.data());
  if (!sealer.context_) return cipher_failure();
  return sealer;
}

bool BlobSealer::seal(const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  // Subtracting from the limit avoids overflow: sealed_ only grows by amounts that fit, so it
  // never passes kBlobMaxPlaintext.
  if (!context_ || n > kBlobMaxPlaintext - sealed_) return false;
  for (std::size_t done = 0; done < n;) {
    const std::size_t slice = std::min(kSlice, n - done);
    int written = 0;
    if (EVP_EncryptUpdate(context_.get(), out + done, &written, in + done, static_cast<int>(slice)) != 1) return false;
    done += slice;
  }
  sealed_ += n;
  return true;
}

bool BlobSealer::finish(std::array<std::uint8_t, kBlobTagSize>& tag) {
  if (!context_) return false;
  // GCM writes no bytes when it finishes, so this array only gives the call a place to point.
  std::uint8_t none[16];
  int final_written = 0;
  const bool sealed =
      EVP_EncryptFinal_ex(context_.get(), none, &final_written) == 1 &&
      EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kBlobTagSize), tag.data()) == 1;
  // Freed after either outcome, so any later seal or finish returns false.
  context_.reset();
  return sealed;
}

BlobOpener::BlobOpener(std::span<const std::uint8_t> key) : key_fits_(key.size() == kBlobKeySize) {
  // With a wrong length, key_ stays zeroed and no cipher is ever started.
  if (key_fits_) std::memcpy(key_.data(), key.data(), kBlobKeySize);
}

BlobOpener::~BlobOpener() { OPENSSL_cleanse(key_.data(), key_.size()); }

std::size_t BlobOpener::decrypt(const std::uint8_t* in, std::size_t n, std::uint8_t* out) {
  // Once decryption fails it stays failed, and every later piece decrypts nothing.
  if (n == 0 || failed_) return 0;
  if (!context_) {
    failed_ = true;
    return 0;
  }
  int written = 0;
  if (EVP_DecryptUpdate(context_.get(), out, &written, in, static_cast<int>(n)) != 1) {
    failed_ = true;
    return 0;
  }
  return n;
}

std::optional<std::size_t> BlobOpener::open(std::span<const std::uint8_t> in, std::uint8_t* out) {
  // Since received_ never passes the limit, the subtraction cannot wrap; a piece that would carry
  // the blob beyond the cipher's limit marks the opener failed.
  if (in.size() > kBlobMaxPlaintext + kBlobOverhead - received_) failed_ = true;
  if (failed_) return std::nullopt;
  const std::uint64_t before = received_;
  received_ += in.size();
  // The nonce may arrive over several pieces. Pieces of 5 and then 10 bytes copy 5 and then 7
  // nonce bytes, start the cipher, and leave 3 bytes for the rest.
  if (before < kBlobNonceSize) {
    const std::size_t take = std::min<std::size_t>(in.size(), kBlobNonceSize - before);
    std::memcpy(nonce_.data() + before, in.data(), take);
    in = in.subspan(take);
    if (before + take == kBlobNonceSize && key_fits_) {
      context_ = start_cipher(false, key_, nonce_.data());
      if (!context_) failed_ = true;
    }
  }
  // Without a key of the right length nothing is decrypted; finish reports it.
  if (!key_fits_) return std::size_t{0};
  std::size_t written = 0;
  // A piece of 16 or more bytes releases all held bytes and all but its own last 16, which become
  // the new held tail.
  if (in.size() >= kBlobTagSize) {
    written += decrypt(held_.data(), held_size_, out);
    written += decrypt(in.data(), in.size() - kBlobTagSize, out + written);
    std::memcpy(held_.data(), in.data() + in.size() - kBlobTagSize, kBlobTagSize);
    held_size_ = kBlobTagSize;
  } else {
    // A shorter piece joins the held bytes, and only what passes 16 in total is released: 10 held
    // plus 9 new gives 19, frees 3 and keeps 16.
    std::array<std::uint8_t, 2 * kBlobTagSize> joined{};
    std::memcpy(joined.data(), held_.data(), held_size_);
    std::memcpy(joined.data() + held_size_, in.data(), in.size());
    const std::size_t total = held_size_ + in.size();
    const std::size_t freed = total > kBlobTagSize ? total - kBlobTagSize : 0;
    written += decrypt(joined.data(), freed, out);
    held_size_ = total - freed;
    std::memcpy(held_.data(), joined.data() + freed, held_size_);
  }
  if (failed_) return std::nullopt;
  return written;
}

Status BlobOpener::finish() {
  // The checks follow open_blob's order: too short for a nonce, then the key length, then any
  // decryption failure, including a blob shorter than nonce plus tag.
  if (received_ < kBlobNonceSize) return fail(std::string(kBlobTooShortText));
  if (!key_fits_) return invalid_key_length();
  if (received_ < kBlobOverhead || failed_ || !context_) return decrypt_failure();
  int final_written = 0;
  std::uint8_t none[16];
  const bool verified =
      EVP_CIPHER_CTX_ctrl(context_.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kBlobTagSize), held_.data()) == 1 &&
      EVP_DecryptFinal_ex(context_.get(), none, &final_written) == 1;
  // Freed after either outcome, so a second finish reports a decryption failure.
  context_.reset();
  if (!verified) return decrypt_failure();
  return Done{};
}

}  // namespace orvessa
