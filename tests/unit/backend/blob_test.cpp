/*
 * Tests the sealed blob layout of nonce, then ciphertext, then 16-byte tag, in both its copying
 * and in-place forms. Coverage includes published AES-256-GCM answers through injected nonce
 * sources, round trips across sizes and distinct output for each seal. It also covers a table of
 * fixed error texts, tamper detection, a failing random source and the refusal of oversized input.
 */
#include "backend/blob.h"

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>
#include <sys/mman.h>

namespace orvessa {
namespace {

// Reads pairs of hex digits: an odd trailing digit is dropped, and an empty string gives no bytes,
// which case13's empty plaintext relies on.
Bytes from_hex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  }
  return bytes;
}

// Nonce sources that give the published test vectors' initialisation vectors.
Status zero_nonce(std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  return Done{};
}
// Copies the 12-byte IV of case15 into the nonce, so sealing reproduces that case's published
// output.
Status cafebabe_nonce(std::span<std::uint8_t> out) {
  const Bytes iv = from_hex("cafebabefacedbaddecaf888");
  std::copy(iv.begin(), iv.end(), out.begin());
  return Done{};
}
// Makes sealing fail at the nonce step, and the tests expect this exact text back unchanged.
Status broken_random(std::span<std::uint8_t>) { return fail("Random source failed: No such device (os error 19)"); }

struct KnownAnswer {
  const char* name;
  RandomFill nonce;
  const char* key;
  const char* iv;
  const char* plaintext;
  const char* ciphertext;
  const char* tag;
};

// AES-256 GCM test cases 13, 14 and 15 published by McGrew and Viega with GCM (96-bit IV, no associated data).
const KnownAnswer kKnownAnswers[] = {
    {"case13", zero_nonce, "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"case14", zero_nonce, "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18",
     "d0d1c8a799996bf0265b98b5d48ab919"},
    {"case15", cafebabe_nonce, "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de6"
     "57ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0"
     "abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
};

TEST(Blob, MatchesPublishedKnownAnswersInBothForms) {
  for (const auto& kat : kKnownAnswers) {
    SCOPED_TRACE(kat.name);
    const Bytes key = from_hex(kat.key);
    const Bytes plaintext = from_hex(kat.plaintext);
    // The expected blob is assembled as IV, then ciphertext, then tag.
    Bytes expected = from_hex(kat.iv);
    const Bytes ciphertext = from_hex(kat.ciphertext);
    const Bytes tag = from_hex(kat.tag);
    expected.insert(expected.end(), ciphertext.begin(), ciphertext.end());
    expected.insert(expected.end(), tag.begin(), tag.end());

    const auto sealed = seal_blob(key, plaintext, kat.nonce);
    ASSERT_TRUE(sealed.ok()) << sealed.error();
    EXPECT_EQ(sealed.value(), expected);

    // The buffer reserves nonce room before the plaintext and tag room after it, so it ends as
    // long as the sealed blob.
    Bytes buffer(kBlobNonceSize);
    buffer.insert(buffer.end(), plaintext.begin(), plaintext.end());
    buffer.resize(buffer.size() + kBlobTagSize);
    ASSERT_TRUE(seal_blob_in_place(key, buffer, kat.nonce).ok());
    EXPECT_EQ(buffer, expected);

    const auto opened = open_blob(key, expected);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_EQ(opened.value(), plaintext);

    // Opens the buffer just sealed in place. The range it returns must match the plaintext byte
    // for byte.
    const auto range = open_blob_in_place(key, buffer);
    ASSERT_TRUE(range.ok()) << range.error();
    EXPECT_EQ(range.value().data(), buffer.data() + kBlobNonceSize) << "the plaintext stays where it was";
    EXPECT_EQ(Bytes(range.value().begin(), range.value().end()), plaintext);
  }
}

TEST(Blob, RoundTripsEverySizeWithTwentyEightBytesOverhead) {
  const Bytes key(32, 0x5a);
  // Sizes cover empty input, one byte, either side of the 16-byte cipher block, and a little over
  // one mebibyte.
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 1000u, (1u << 20) + 3u}) {
    Bytes plaintext(n);
    for (std::size_t i = 0; i < n; ++i) plaintext[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const auto sealed = seal_blob(key, plaintext);
    ASSERT_TRUE(sealed.ok());
    // The 28 bytes are the 12-byte nonce plus the 16-byte tag, so for example 1000 plaintext bytes
    // seal to 1028.
    ASSERT_EQ(sealed.value().size(), n + 28);
    const auto opened = open_blob(key, sealed.value());
    ASSERT_TRUE(opened.ok()) << n;
    EXPECT_EQ(opened.value(), plaintext);

    Bytes in_place = sealed.value();  // the two forms read each other's blobs
    const auto range = open_blob_in_place(key, in_place);
    ASSERT_TRUE(range.ok());
    EXPECT_TRUE(std::equal(range.value().begin(), range.value().end(), plaintext.begin(), plaintext.end()));
  }
}

TEST(Blob, SealingTwiceGivesDifferentNoncesCiphertextsAndTags) {
  const Bytes key(32, 1);
  const Bytes plaintext(64, 'p');
  const Bytes a = seal_blob(key, plaintext).value();
  const Bytes b = seal_blob(key, plaintext).value();
  // Nonce, ciphertext and tag are compared separately, since each part must differ between two
  // seals using the default source.
  EXPECT_FALSE(std::equal(a.begin(), a.begin() + 12, b.begin()));
  EXPECT_FALSE(std::equal(a.begin() + 12, a.end() - 16, b.begin() + 12));
  EXPECT_FALSE(std::equal(a.end() - 16, a.end(), b.end() - 16));
}

struct ErrorCase {
  const char* name;
  std::size_t key_size;
  std::size_t blob_size;  // opening: a blob of this many bytes; ~0: sealing 10 bytes
  const char* error;
};

// All bits set marks a sealing case, since no opening case uses a blob that large.
constexpr std::size_t kSeal = ~std::size_t{0};

class BlobErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BlobErrors, FailWithTheFixedTexts) {
  const auto& c = GetParam();
  const Bytes key(c.key_size, 9);
  if (c.blob_size == kSeal) {
    EXPECT_EQ(seal_blob(key, Bytes(10, 1)).error(), c.error);
    // 38 bytes is 12 for the nonce, 10 of plaintext and 16 for the tag, matching the copying
    // form's 10-byte input.
    Bytes buffer(38, 1);
    EXPECT_EQ(seal_blob_in_place(key, buffer).error(), c.error);
  } else {
    const Bytes blob(c.blob_size, 3);
    EXPECT_EQ(open_blob(key, blob).error(), c.error);
    Bytes copy = blob;
    EXPECT_EQ(open_blob_in_place(key, copy).error(), c.error);
  }
}

// Any key length other than 32 gives Invalid Length. Blobs under 12 bytes lack a whole nonce. From
// 12 to 27 bytes a nonce fits but no room for a tag remains, and these fail at decryption just
// like full-length garbage.
INSTANTIATE_TEST_SUITE_P(
    Table, BlobErrors,
    ::testing::Values(ErrorCase{"seal_empty_key", 0, kSeal, "Invalid Length"},
                      ErrorCase{"seal_16", 16, kSeal, "Invalid Length"},
                      ErrorCase{"seal_31", 31, kSeal, "Invalid Length"},
                      ErrorCase{"seal_33", 33, kSeal, "Invalid Length"}, ErrorCase{"open_16", 16, 60, "Invalid Length"},
                      ErrorCase{"open_empty_key", 0, 28, "Invalid Length"},
                      ErrorCase{"open_0", 32, 0, "Encrypted data is too short to contain nonce"},
                      ErrorCase{"open_11", 32, 11, "Encrypted data is too short to contain nonce"},
                      // The blob's length is tested before the key's.
                      ErrorCase{"open_11_bad_key", 16, 11, "Encrypted data is too short to contain nonce"},
                      ErrorCase{"open_12", 32, 12, "Failed to decrypt: authenticated encryption failed"},
                      ErrorCase{"open_27", 32, 27, "Failed to decrypt: authenticated encryption failed"},
                      ErrorCase{"open_28_garbage", 32, 28, "Failed to decrypt: authenticated encryption failed"},
                      ErrorCase{"open_100_garbage", 32, 100, "Failed to decrypt: authenticated encryption failed"}),
    [](const ::testing::TestParamInfo<ErrorCase>& case_info) { return std::string(case_info.param.name); });

TEST(Blob, AnySingleChangedByteOrAnotherKeyFailsAlikeAndLeavesNoPlaintext) {
  const Bytes key(32, 0x11);
  const Bytes plaintext(20, 0x42);
  const Bytes blob = seal_blob(key, plaintext).value();
  const std::string expected = "Failed to decrypt: authenticated encryption failed";
  for (std::size_t i = 0; i < blob.size(); ++i) {
    for (std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
      Bytes damaged = blob;
      // Flips the lowest and then the highest bit of every byte in turn, reaching nonce,
      // ciphertext and tag alike.
      damaged[i] ^= flip;
      EXPECT_EQ(open_blob(key, damaged).error(), expected) << "byte " << i;
      EXPECT_EQ(open_blob_in_place(key, damaged).error(), expected) << "byte " << i;
      // After the failed in-place open, the region between nonce and tag, where decryption writes
      // its output, must be all zeros.
      EXPECT_TRUE(std::all_of(damaged.begin() + 12, damaged.end() - 16, [](std::uint8_t b) { return b == 0; }))
          << "unverified plaintext wiped, byte " << i;
    }
  }
  Bytes other_key = key;
  // One bit changed in the last key byte must fail with the same text as damaged data.
  other_key[31] ^= 1;
  EXPECT_EQ(open_blob(other_key, blob).error(), expected);
}

TEST(Blob, FailingRandomSourceIsAnsweredNotFatal) {
  const Bytes key(32, 2);
  EXPECT_EQ(seal_blob(key, Bytes(5, 1), broken_random).error(), "Random source failed: No such device (os error 19)");
  Bytes buffer(40, 0);
  EXPECT_EQ(seal_blob_in_place(key, buffer, broken_random).error(),
            "Random source failed: No such device (os error 19)");
}

TEST(Blob, InPlaceBufferWithoutRoomIsACipherFailure) {
  const Bytes key(32, 2);
  // 27 bytes cannot hold a 12-byte nonce plus a 16-byte tag. The text here is the cipher's own,
  // without the Failed to decrypt prefix.
  Bytes buffer(27, 0);
  EXPECT_EQ(seal_blob_in_place(key, buffer).error(), "authenticated encryption failed");
}

TEST(Blob, PlaintextBeyondTwoToThe36BytesIsRefusedWithTheCipherText) {
  // Reserved address space only: the refusal must come before any byte is touched.
  const std::size_t n = (std::size_t{1} << 36) + 1;
  const std::size_t size = n + kBlobOverhead;
  // MAP_NORESERVE reserves address space without committing memory, so untouched pages cost
  // nothing.
  void* region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (region == MAP_FAILED) GTEST_SKIP() << "cannot reserve 64 GiB of address space";
  auto* bytes = static_cast<std::uint8_t*>(region);
  const Bytes key(32, 3);
  EXPECT_EQ(seal_blob(key, std::span<const std::uint8_t>(bytes, n)).error(), "authenticated encryption failed");
  EXPECT_EQ(seal_blob_in_place(key, std::span<std::uint8_t>(bytes, size)).error(), "authenticated encryption failed");
  munmap(region, size);
}

}  // namespace
}  // namespace orvessa
