#include "backend/write_behind.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/atomic_file.h"
#include "backend/os_error.h"
#include "support/temp_folder.h"

namespace orvessa {
namespace {

constexpr std::size_t kBuffer = 64 * 1024;

// A stream of bytes that shows any byte lost, doubled or moved.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 11);
  return bytes;
}

// Fills the buffers as a download does: pieces of `piece` bytes, a hand-over of whole 4 KiB pages
// once `threshold` bytes are gathered, the rest of a page kept for the next buffer.
void write_in_pieces(WriteBehind& behind, const std::string& bytes, std::size_t piece, std::size_t threshold) {
  std::size_t filled = 0;
  for (std::size_t done = 0; done < bytes.size();) {
    const std::size_t length = std::min(piece, bytes.size() - done);
    std::memcpy(behind.room(filled, length), bytes.data() + done, length);
    done += length;
    filled += length;
    if (filled < threshold) continue;
    const std::size_t pages = filled - filled % 4096;
    ASSERT_TRUE(behind.hand_over(pages, filled - pages).ok());
    filled -= pages;
  }
  ASSERT_TRUE(behind.finish(filled).ok());
}

TEST(WriteBehind, WritesEveryByteInOrderWhateverThePieces) {
  struct Case {
    std::size_t size, piece, threshold;
  };
  const Case cases[] = {
      {0, 1000, 32 * 1024},           // nothing at all
      {5000, 1000, 32 * 1024},        // never handed over: all written by finish
      {1 << 20, 16384, 32 * 1024},    // whole pages each time
      {1 << 20, 7000, 32 * 1024},     // a tail kept every time
      {(1 << 20) + 3, 4093, 40000},   // odd sizes throughout
      {300 * 1024, 24 * 1024, 4096},  // a hand-over after every piece
  };
  for (const auto& c : cases) {
    testing::TempFolder folder;
    const std::string target = folder.str() + "/out.bin";
    auto file = AtomicFileWriter::create(target);
    ASSERT_TRUE(file.ok()) << file.error();
    const std::string bytes = pattern(c.size);
    {
      WriteBehind behind(file.value(), kBuffer);
      write_in_pieces(behind, bytes, c.piece, c.threshold);
    }
    ASSERT_TRUE(file.value().commit(0).ok());
    EXPECT_TRUE(testing::read_whole_file(target) == bytes) << c.size << " in pieces of " << c.piece;
  }
}

TEST(WriteBehind, AFailedWriteFailsWhatFollowsWithItsText) {
  AtomicFileWriter closed;  // no file: each write fails
  WriteBehind behind(closed, kBuffer);
  const std::string text = os_error_text(EBADF);
  std::memset(behind.room(0, 4096), 'x', 4096);
  const auto first = behind.hand_over(4096, 0);
  if (!first.ok()) {
    EXPECT_EQ(first.error(), text);
  }
  const auto finished = behind.finish(100);
  ASSERT_FALSE(finished.ok());
  EXPECT_EQ(finished.error(), text);
  const auto later = behind.hand_over(4096, 0);
  ASSERT_FALSE(later.ok());
  EXPECT_EQ(later.error(), text);
}

TEST(WriteBehind, AnAbandonedFileLeavesNothingBehind) {
  testing::TempFolder folder;
  {
    auto file = AtomicFileWriter::create(folder.str() + "/out.bin");
    ASSERT_TRUE(file.ok()) << file.error();
    WriteBehind behind(file.value(), kBuffer);
    std::memset(behind.room(0, kBuffer), 'x', kBuffer);
    ASSERT_TRUE(behind.hand_over(kBuffer, 0).ok());
    std::memset(behind.room(0, kBuffer / 2), 'y', kBuffer / 2);
    ASSERT_TRUE(behind.hand_over(kBuffer / 2, 0).ok());
    // Destroyed with a write perhaps still under way, then the file.
  }
  EXPECT_TRUE(testing::names_in(folder.path()).empty());
}

}  // namespace
}  // namespace orvessa
