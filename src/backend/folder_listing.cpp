#include "backend/folder_listing.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include <sys/stat.h>

#include "backend/argument_reader.h"
#include "backend/file_time.h"
#include "backend/os_error.h"
#include "backend/progress_log.h"
#include "backend/temporary_name.h"
#include "backend/utf8_text.h"

namespace orvessa {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const noexcept { closedir(dir); }
};

}  // namespace

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '/') joined.push_back('/');
  joined.append(name);
  return joined;
}

Result<std::vector<FileEntry>> read_directory(std::string_view path) {
  // The system's calls end a path at its first NUL: such a path names another folder.
  if (path.find('\0') != std::string_view::npos) return fail(os_error_text(EINVAL));
  const std::string folder(path);
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return fail(os_error_text(errno));

  std::vector<FileEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return fail(os_error_text(errno));
      break;
    }
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;

    const std::string joined = join_path(folder, name);
    struct stat status {};
    if (lstat(joined.c_str(), &status) != 0) return fail(os_error_text(errno));

    // A download's temporary file is never listed, so no run uploads one; one that no download
    // is writing any more (the program was ended in the middle) is removed.
    if (S_ISREG(status.st_mode) && is_temporary_name(name)) {
      if (is_abandoned_temporary(dirfd(dir.get()), name, status, std::time(nullptr))) {
        unlinkat(dirfd(dir.get()), entry->d_name, 0);
      }
      continue;
    }
    entries.push_back(FileEntry{to_valid_utf8(name), to_valid_utf8(joined), S_ISREG(status.st_mode),
                                modified_whole_seconds(status), static_cast<std::uint64_t>(status.st_size),
                                file_version_text(status)});
  }
  dir.reset();
  print_line("Read directory: " + std::to_string(entries.size()) + " entries found");
  return entries;
}

Result<std::string> read_directory_command(const CommandCall& call, BackendServices&) {
  auto path = read_text_argument(call, "path");
  if (!path) return path.failure();
  auto entries = read_directory(path.value());
  if (!entries) return entries.failure();
  return to_json_text(entries.value());
}

}  // namespace orvessa
