#pragma once
// A file's modification time as the sync compares it (whole seconds since 1970-01-01 UTC), and
// whether a file is still the version it was.
#include <cstdint>
#include <string>

#include <sys/stat.h>

namespace orvessa {

// The fraction of a second is dropped; a time before 1970 counts as 0, so the folder listing, the
// time an upload records and the time a download sets all agree.
std::uint64_t modified_whole_seconds(const struct stat& status);

// The same file, unchanged: device, inode and size equal, modification and change times equal to
// the nanosecond. A rewrite that restores the modification time still moves the change time.
bool same_file_state(const struct stat& before, const struct stat& now);

// The same state as a text, for a caller that hands a listed file back later: equal texts mean
// same_file_state.
std::string file_version_text(const struct stat& status);

}  // namespace orvessa
