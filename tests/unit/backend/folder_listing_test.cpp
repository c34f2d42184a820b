/*
 * Tests read_directory and its command against real folders. Entries of every kind come with their
 * own time and size, and a version changes with each edit even when size and whole-second time do
 * not. It also covers path joining, relative paths, replacement of invalid UTF-8, system error
 * texts and the exact JSON the command answers.
 */
#include "backend/folder_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "backend/file_time.h"
#include "core/task_runtime.h"
#include "support/captured_stdout.h"
#include "support/recorded_call.h"
#include "support/temp_folder.h"

namespace orvessa {
namespace {

using testing::CapturedStdout;
using testing::TempFolder;

// Changes only the modification time, leaving access time alone via UTIME_OMIT, and sets a
// symlink's own time rather than its target's.
void set_mtime(const std::string& path, std::int64_t seconds, long nanoseconds) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Keys entries by name so the checks do not depend on listing order.
std::map<std::string, FileEntry> by_name(const std::vector<FileEntry>& entries) {
  std::map<std::string, FileEntry> named;
  for (const auto& entry : entries) named[entry.name] = entry;
  return named;
}

TEST(ReadDirectory, EmptyFolderGivesNoEntries) {
  TempFolder folder;
  CapturedStdout out;
  const auto entries = read_directory(folder.str());
  ASSERT_TRUE(entries.ok()) << entries.error();
  EXPECT_TRUE(entries.value().empty());
  // Exactly one count line is printed even for zero entries.
  EXPECT_EQ(out.text(), "Read directory: 0 entries found\n");
}

TEST(ReadDirectory, ListsEveryKindWithItsOwnStatus) {
  TempFolder folder;
  const auto a = folder.write("a.txt", "aaa").string();
  const auto b = folder.write("b.bin", "").string();
  // Together with the two files, this gives six entries of every kind: file, empty file,
  // subfolder, symlink, dangling symlink and FIFO.
  ASSERT_EQ(mkdir((folder.str() + "/sub").c_str(), 0755), 0);
  const std::string link = folder.str() + "/link";
  ASSERT_EQ(symlink(a.c_str(), link.c_str()), 0);
  const std::string dangling = folder.str() + "/dangling";
  ASSERT_EQ(symlink("/nonexistent/target", dangling.c_str()), 0);
  const std::string fifo = folder.str() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  set_mtime(a, 1700000000, 0);
  set_mtime(b, 1234567890, 999999999);  // the fraction is dropped
  set_mtime(folder.str() + "/sub", 1600000000, 500);
  set_mtime(link, 1500000000, 0);  // the link's own time, not its target's
  set_mtime(fifo, -86400, 0);      // before 1970

  CapturedStdout out;
  const auto entries = read_directory(folder.str());
  ASSERT_TRUE(entries.ok()) << entries.error();
  EXPECT_EQ(out.text(), "Read directory: 6 entries found\n");

  struct Expected {
    const char* name;
    bool is_file;
    std::uint64_t modified;
    std::uint64_t size;
  };
  // Only regular files count as files. The link reports its own size, the length of its target
  // path a, and the pipe's time before 1970 is reported as 0.
  const Expected expected[] = {{"a.txt", true, 1700000000, 3},
                               {"b.bin", true, 1234567890, 0},
                               {"link", false, 1500000000, a.size()},
                               {"pipe", false, 0, 0}};
  const auto named = by_name(entries.value());
  ASSERT_EQ(named.size(), 6u);
  for (const auto& e : expected) {
    ASSERT_TRUE(named.count(e.name)) << e.name;
    const auto& entry = named.at(e.name);
    EXPECT_EQ(entry.path, folder.str() + "/" + e.name);
    EXPECT_EQ(entry.is_file, e.is_file) << e.name;
    EXPECT_EQ(entry.modified, e.modified) << e.name;
    EXPECT_EQ(entry.size, e.size) << e.name;
  }
  EXPECT_FALSE(named.at("sub").is_file);
  EXPECT_EQ(named.at("sub").modified, 1600000000u);
  // The dangling link is still listed, as a non-file.
  EXPECT_FALSE(named.at("dangling").is_file);
}

// A save that keeps the size and the whole second, or puts the time back, leaves `modified` and
// `size` as they were; only the version tells it.
TEST(ReadDirectory, AnEntrysVersionChangesWithEveryEditAndOnlyThen) {
  TempFolder folder;
  // Lists the folder afresh on each call and returns the named entry's version, or empty text if
  // listing failed.
  const auto version_of = [&](const std::string& name) {
    const auto entries = read_directory(folder.str());
    EXPECT_TRUE(entries.ok());
    return entries.ok() ? by_name(entries.value()).at(name).version : std::string();
  };
  // Overwrites the five bytes in place, keeping the size that first already had.
  const auto rewrite = [&](const std::string& path, const char* text) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, text, 5, 0), 5);
    ::close(fd);
  };
  struct Edit {
    const char* what;
    std::function<void(const std::string& path)> edit;
  };
  // Each edit keeps size 5 and the same whole second: a same-second save with a new fraction, a
  // save whose time is put back exactly, and a rename of another file over it.
  const Edit edits[] = {
      {"saved again within the same second",
       [&](const std::string& path) {
         rewrite(path, "edit!");
         set_mtime(path, 1700000000, 500);
       }},
      {"rewritten with its time put back",
       [&](const std::string& path) {
         rewrite(path, "edit!");
         set_mtime(path, 1700000000, 0);
       }},
      {"replaced by a file of the same size and time",
       [&](const std::string& path) {
         const auto other = folder.write("other", "edit!").string();
         set_mtime(other, 1700000000, 0);
         ASSERT_EQ(::rename(other.c_str(), path.c_str()), 0);
       }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    const auto path = folder.write("f", "first").string();
    // Each edit starts from a freshly written file at a fixed time, so the edits do not affect one
    // another.
    set_mtime(path, 1700000000, 0);
    const auto listed = version_of("f");
    EXPECT_EQ(version_of("f"), listed) << "unchanged, listed again";
    e.edit(path);
    EXPECT_NE(version_of("f"), listed);
    struct stat status {};
    // Confirms the edit really kept size and whole second, so only the version could have told it
    // apart.
    ASSERT_EQ(lstat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 5);
    EXPECT_EQ(status.st_mtim.tv_sec, 1700000000);
  }
}

TEST(ReadDirectory, JoinsPathsWithOneSlash) {
  TempFolder folder;
  folder.write("f", "x");
  // With or without a trailing slash, the entry path has one slash before the name.
  for (const std::string& argument : {folder.str(), folder.str() + "/"}) {
    const auto entries = read_directory(argument);
    ASSERT_TRUE(entries.ok());
    ASSERT_EQ(entries.value().size(), 1u);
    EXPECT_EQ(entries.value()[0].path, folder.str() + "/f") << argument;
  }
  // join_path adds a slash only when the folder does not already end in one, so slashes that are
  // already there are kept as they are.
  EXPECT_EQ(join_path("a//", "b"), "a//b");
  EXPECT_EQ(join_path("/", "b"), "/b");
  EXPECT_EQ(join_path("rel", "b"), "rel/b");
}

TEST(ReadDirectory, RelativePathIsTakenFromTheWorkingFolder) {
  TempFolder folder;
  folder.write("inner/x", "1");
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.str().c_str()), 0);
  // The working folder is restored before the result is asserted, so a failing check cannot leave
  // later tests inside the temporary folder.
  const auto entries = read_directory("inner");
  ASSERT_EQ(chdir(previous), 0);
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries.value().size(), 1u);
  // Entry paths keep the relative form that was asked for.
  EXPECT_EQ(entries.value()[0].path, "inner/x");
}

TEST(ReadDirectory, InvalidUtf8InNamesAndPathsBecomesReplacementCharacters) {
  TempFolder folder;
  // 0xC3 starts a two-byte UTF-8 sequence, but ( cannot continue it, so that byte alone is
  // replaced.
  const std::string sub = folder.str() + "/bad\xC3(";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string file = sub + "/n\xFF\xFEme";
  ASSERT_EQ(close(open(file.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
  const auto entries = read_directory(sub);
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries.value().size(), 1u);
  // Each invalid byte becomes its own U+FFFD, EF BF BD in UTF-8, so the two bad bytes give two.
  EXPECT_EQ(entries.value()[0].name, "n\xEF\xBF\xBD\xEF\xBF\xBDme");
  EXPECT_EQ(entries.value()[0].path, folder.str() + "/bad\xEF\xBF\xBD(/n\xEF\xBF\xBD\xEF\xBF\xBDme");
}

TEST(ReadDirectory, FailuresAnswerTheSystemTextAndPrintNothing) {
  TempFolder folder;
  const auto file = folder.write("plain", "x").string();
  const std::string locked = folder.str() + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0), 0);
  struct Case {
    std::string path;
    const char* error;
  };
  // An empty path fails exactly like a missing one.
  std::vector<Case> cases = {{"", "No such file or directory (os error 2)"},
                             {folder.str() + "/missing", "No such file or directory (os error 2)"},
                             {file, "Not a directory (os error 20)"},
                             {file + "/", "Not a directory (os error 20)"},
                             // a NUL would cut the path short: it is refused, never truncated
                             {folder.str() + std::string(1, '\0') + "/plain", "Invalid argument (os error 22)"},
                             {std::string(1, '\0'), "Invalid argument (os error 22)"}};
  // Root can read a folder of mode 0, so the permission case is added only for other users.
  if (geteuid() != 0) cases.push_back({locked, "Permission denied (os error 13)"});
  for (const auto& c : cases) {
    CapturedStdout out;
    const auto entries = read_directory(c.path);
    ASSERT_FALSE(entries.ok()) << c.path;
    EXPECT_EQ(entries.error(), c.error) << c.path;
    // Failures print nothing, not even the count line.
    EXPECT_EQ(out.text(), "") << c.path;
  }
}

TEST(ReadDirectory, CommandAnswersTheCompactArray) {
  TempFolder folder;
  // The quote in the name checks JSON escaping of both name and path.
  const auto path = folder.write("q\"uote", "x").string();
  set_mtime(path, 42, 0);
  AppState state;
  TaskRuntime tasks;
  BackendServices services{state, tasks, {}};

  auto listed = testing::make_call("read_directory", {{"path", folder.str()}});
  ASSERT_TRUE(dispatch_command(listed.call, services));
  const auto reply = listed.log->wait_first(std::chrono::milliseconds(0));
  ASSERT_TRUE(reply.has_value());
  EXPECT_FALSE(reply->is_error);
  struct stat status {};
  ASSERT_EQ(lstat(path.c_str(), &status), 0);
  // Compact JSON with fields in the order name, path, is_file, modified, size, version. The
  // version comes from file_version_text on the file's own lstat, so this expectation does not
  // depend on how versions are built.
  EXPECT_EQ(reply->text, "[{\"name\":\"q\\\"uote\",\"path\":\"" + folder.str() +
                             "/q\\\"uote\",\"is_file\":true,\"modified\":42,\"size\":1,\"version\":\"" +
                             file_version_text(status) + "\"}]");

  struct Refused {
    std::string path;
    const char* error;
  };
  // The page's "\u0000" reaches the command as a NUL inside the path: the folder before it is not listed.
  const Refused refused[] = {{"", "No such file or directory (os error 2)"},
                             {folder.str() + std::string(1, '\0') + "x", "Invalid argument (os error 22)"}};
  for (const auto& [argument, expected] : refused) {
    CapturedStdout out;
    auto missing = testing::make_call("read_directory", {{"path", argument}});
    ASSERT_TRUE(dispatch_command(missing.call, services));
    const auto error = missing.log->wait_first(std::chrono::milliseconds(0));
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->is_error);
    EXPECT_EQ(error->text, expected);
    EXPECT_EQ(out.text(), "");
  }
}

}  // namespace
}  // namespace orvessa
