// A blob opened as the download opens it: through its decrypting sink into the temporary file,
// fed in pieces of every size. Input: a size byte (most inputs are their own plaintext; a few
// repeat it to a few MiB, past the sink's slices and its write size), three bytes that pick the
// bit to flip and where to cut, a count of piece sizes and those sizes, then the plaintext. The sealed blob must open
// to exactly the plaintext; the same blob with any one bit flipped, or cut short, must be refused
// and leave nothing behind in the folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "backend/atomic_file.h"
#include "backend/blob.h"
#include "backend/decrypting_sink.h"
#include "support/temp_folder.h"

namespace {

using orvessa::Bytes;

constexpr std::uint8_t kKey[orvessa::kBlobKeySize] = {7, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3,
                                                      2, 3, 8, 4, 6, 2, 6, 4, 3, 3, 8, 3, 2, 7, 9, 5};

// The same nonce every time, so that a crash replays from its input alone.
orvessa::Status fixed_nonce(std::span<std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return orvessa::Done{};
}

// A piece of 1 to 128 bytes, an odd size up to about 500 KiB, or larger than the sink's slices.
std::size_t piece_size(std::uint8_t code) {
  if (code < 128) return std::size_t{code} + 1;
  if (code < 250) return std::size_t{code - 127u} * 4099;
  return std::size_t{code - 249u} * (300u << 10);
}

struct Input {
  std::uint8_t scale = 0;
  std::uint32_t flip = 0;
  std::vector<std::size_t> pieces;
  Bytes plaintext;
};

Input read_input(const std::uint8_t* data, std::size_t size) {
  Input input;
  std::size_t at = 0;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  input.scale = next();
  for (int i = 0; i < 3; ++i) input.flip = input.flip << 8 | next();
  const std::size_t count = 1 + next() % 16;
  for (std::size_t i = 0; i < count; ++i) input.pieces.push_back(piece_size(next()));
  input.plaintext.assign(data + std::min(at, size), data + size);
  if (input.scale >= 252 && !input.plaintext.empty()) {
    const std::size_t length = std::size_t{input.scale - 251u} * (640u << 10);  // 640 KiB to 2.5 MiB
    // The plaintext over and over: copied from what is already there, doubling each time.
    Bytes grown(length);
    std::size_t filled = std::min(input.plaintext.size(), length);
    std::copy_n(input.plaintext.begin(), filled, grown.begin());
    for (; filled < length; filled *= 2) {
      std::copy_n(grown.begin(), std::min(filled, length - filled),
                  grown.begin() + static_cast<std::ptrdiff_t>(filled));
    }
    input.plaintext = std::move(grown);
  }
  return input;
}

// Feeds the blob in the given piece sizes, over and over, then ends it as the download does.
bool opens(std::span<const std::uint8_t> blob, const std::vector<std::size_t>& pieces,
           orvessa::AtomicFileWriter* file) {
  orvessa::DecryptingSink sink(kKey, file);
  for (std::size_t i = 0; !blob.empty(); ++i) {
    const auto piece = blob.first(std::min(blob.size(), pieces[i % pieces.size()]));
    blob = blob.subspan(piece.size());
    if (!sink.take(piece)) return false;
  }
  return sink.flush().ok() && sink.opener().finish().ok();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const orvessa::testing::TempFolder folder;
  const std::string target = (folder.path() / "file").string();
  const Input input = read_input(data, size);
  auto sealed = orvessa::seal_blob(kKey, input.plaintext, fixed_nonce);
  if (!sealed) std::abort();
  Bytes blob = std::move(sealed).value();

  {
    auto writer = orvessa::AtomicFileWriter::create(target);
    if (!writer || !opens(blob, input.pieces, &writer.value()) || !writer.value().commit(0)) std::abort();
    const std::string written = orvessa::testing::read_whole_file(target);
    if (Bytes(written.begin(), written.end()) != input.plaintext) std::abort();
    std::filesystem::remove(target);
  }

  const std::size_t bit = input.flip % (blob.size() * 8);
  if (opens(std::span<const std::uint8_t>(blob).first(bit / 8), input.pieces, nullptr)) std::abort();
  blob[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
  {
    auto writer = orvessa::AtomicFileWriter::create(target);
    if (!writer || opens(blob, input.pieces, &writer.value())) std::abort();
  }
  if (!orvessa::testing::names_in(folder.path()).empty()) std::abort();
  return 0;
}
