#pragma once
// read_directory: every entry directly inside one folder, as the system returns them.
#include <string>
#include <string_view>
#include <vector>

#include "backend/dispatch.h"
#include "backend/records.h"
#include "core/result.h"

namespace orvessa {

// Lists the folder ("." and ".." skipped), taking each entry's status without following links.
// A download's temporary file (temporary_name.h) is left out, and removed when abandoned.
// On success prints "Read directory: N entries found". Every failure is the operating system's
// error text, e.g. "No such file or directory (os error 2)"; no partial list is given.
Result<std::vector<FileEntry>> read_directory(std::string_view path);

// The argument joined with a name: one "/" between them unless the argument already ends with one.
std::string join_path(std::string_view folder, std::string_view name);

// Command body for the command table.
Result<std::string> read_directory_command(const CommandCall& call, BackendServices& services);

}  // namespace orvessa
