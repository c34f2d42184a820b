/*
 * Checks how temporary file names are built, recognized and judged abandoned. temporary_name_for
 * makes "." + name + ".orvessa-" + 12 lowercase hex digits, which differ from call to call.
 * is_temporary_name accepts only that exact form. is_abandoned_temporary looks at a directory
 * entry through its folder descriptor, its stat data and a current time.
 */
#include "backend/temporary_name.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>
#include <sys/file.h>

#include "backend/utf8_text.h"
#include "support/temp_folder.h"

namespace orvessa {
namespace {

using testing::TempFolder;

TEST(TemporaryName, KeepsShortNamesWholeAndCutsLongOnesAtACharacterBoundary) {
  const std::string short_name = "report.txt";
  const auto whole = temporary_name_for(short_name);
  EXPECT_EQ(whole.rfind(".report.txt.orvessa-", 0), 0u) << whole;
  // 1 leading dot, then the name, then ".orvessa-" (9 bytes), then the 12 hex digits.
  EXPECT_EQ(whole.size(), 1 + short_name.size() + 9 + 12);

  // Names at the limit, made of characters of every length, each cut in the middle of one.
  for (const std::string character : {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
    std::string name;
    while (name.size() + character.size() <= NAME_MAX) name += character;
    const auto temporary = temporary_name_for(name);
    EXPECT_LE(temporary.size(), std::size_t{NAME_MAX}) << character.size();
    // to_valid_utf8 leaves valid text unchanged, so any change means a character was split.
    EXPECT_EQ(to_valid_utf8(temporary), temporary) << "cut inside a character of " << character.size() << " bytes";
    EXPECT_TRUE(is_temporary_name(temporary));
    // size() - 22 drops the leading dot and the 21-byte suffix, which leaves the kept part of the
    // name; it must be a prefix of the original.
    EXPECT_EQ(name.rfind(temporary.substr(1, temporary.size() - 22), 0), 0u) << "a prefix of the name";
  }
}

TEST(TemporaryName, TellsOursFromTheUsersFiles) {
  EXPECT_TRUE(is_temporary_name(temporary_name_for("a")));
  // Two calls for the same name differ, so the suffix does not come from the name alone.
  EXPECT_NE(temporary_name_for("a"), temporary_name_for("a"));
  EXPECT_TRUE(is_temporary_name(".notes.txt.orvessa-0a1b2c3d4e5f"));  // as earlier versions wrote them
  // Refused, in order: no dot and no suffix, no suffix, no name part, no leading dot, 11 digits, a
  // non-hex digit, text after the digits, and uppercase hex.
  for (const std::string name : {"notes.txt", ".notes.txt", ".orvessa-0a1b2c3d4e5f", "notes.txt.orvessa-0a1b2c3d4e5f",
                                 ".notes.txt.orvessa-0a1b2c3d4e5", ".notes.txt.orvessa-0a1b2c3d4e5z",
                                 ".notes.txt.orvessa-0a1b2c3d4e5f.txt", ".notes.txt.orvessa-0A1B2C3D4E5F"}) {
    EXPECT_FALSE(is_temporary_name(name)) << name;
  }
}

// A file counts as abandoned only if it has our name form, is not a directory, is not locked by a
// flock holder, and its change time is more than kAbandonedAfterSeconds before now. At exactly
// that age it still counts as fresh, and one second later it counts as abandoned.
TEST(TemporaryName, OnlyAnOldUnlockedFileOfOursCountsAsAbandoned) {
  TempFolder folder;
  const std::string name = temporary_name_for("x.bin");
  folder.write(name, "partial");
  folder.write("x.bin", "the user's");
  const int folder_fd = ::open(folder.str().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(folder_fd, 0);
  struct stat status {};
  ASSERT_EQ(::fstatat(folder_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW), 0);
  // The change time in whole seconds, from st_ctim, is the base every "now" below is measured
  // from.
  const std::time_t changed = status.st_ctim.tv_sec;

  EXPECT_FALSE(is_abandoned_temporary(folder_fd, name, status, changed + kAbandonedAfterSeconds)) << "too fresh";
  EXPECT_TRUE(is_abandoned_temporary(folder_fd, name, status, changed + kAbandonedAfterSeconds + 1));
  struct stat users {};
  ASSERT_EQ(::fstatat(folder_fd, "x.bin", &users, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_FALSE(is_abandoned_temporary(folder_fd, "x.bin", users, changed + 100000)) << "not one of ours";

  // A running download holds its file locked, however long it has not changed.
  const int writer = ::openat(folder_fd, name.c_str(), O_WRONLY);
  // An exclusive flock on a second descriptor for the file. While it is held the file is never
  // abandoned, and closing the descriptor releases it.
  ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(is_abandoned_temporary(folder_fd, name, status, changed + 100000));
  ::close(writer);
  EXPECT_TRUE(is_abandoned_temporary(folder_fd, name, status, changed + 100000));

  // A folder of that name is the user's.
  const std::string folder_name = temporary_name_for("sub");
  // A directory with a temporary-looking name, which must never be judged abandoned whatever its
  // age.
  ASSERT_EQ(::mkdirat(folder_fd, folder_name.c_str(), 0755), 0);
  ASSERT_EQ(::fstatat(folder_fd, folder_name.c_str(), &status, AT_SYMLINK_NOFOLLOW), 0);
  EXPECT_FALSE(is_abandoned_temporary(folder_fd, folder_name, status, changed + 100000));
  ::close(folder_fd);
}

}  // namespace
}  // namespace orvessa
