#pragma once
// Writing a whole file so that readers see either the old contents or the new, never a part:
// the bytes go to a fresh temporary file in the same folder, are flushed to disk, and the
// temporary file is renamed over the target.
#include <cstdint>
#include <span>
#include <string>

#include "core/result.h"

namespace orvessa {

// Writes `contents` to `target` and sets its modification time to `modified_seconds` (seconds
// since 1970, negative before). The new file gets the permissions of a newly created file
// (0666 less the umask). On failure the old file is untouched and no temporary file is left.
// Errors are the operating system's error text.
Status write_file_atomically(const std::string& target, std::span<const std::uint8_t> contents,
                             std::int64_t modified_seconds);

}  // namespace orvessa
