#pragma once
// The names of the temporary files that a download writes beside its target before the rename,
// ".<name>.orvessa-<12 random letters>", and how a folder listing tells a leftover of ours that no
// download can still be writing.
#include <ctime>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace orvessa {

// A temporary name for a file named `name`, with twelve fresh random letters; `name` is shortened
// at a UTF-8 character boundary where the whole would pass the file system's name limit.
std::string temporary_name_for(std::string_view name);

// True for a name that temporary_name_for gives (also in earlier versions of this program).
bool is_temporary_name(std::string_view name);

// How long a temporary file must have stood unchanged before it counts as abandoned: the stall
// time-out, after which a download that moved no byte has failed.
inline constexpr std::time_t kAbandonedAfterSeconds = 60;

// True when the regular file `name` in the folder `folder_fd`, whose status is `status`, is a
// temporary file of ours that no download is writing any more: unchanged (by its change time)
// for longer than kAbandonedAfterSeconds before `now`, and not locked by a running download
// (where the file system has locks). Such a file is safe to remove.
bool is_abandoned_temporary(int folder_fd, std::string_view name, const struct stat& status, std::time_t now);

}  // namespace orvessa
