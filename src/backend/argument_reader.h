#pragma once
// Reading a command's arguments from its call. Every error comes fully wrapped, as the page
// receives it: "invalid args `jwt` for command `set_jwt`: command set_jwt missing required key jwt".
#include <optional>
#include <string>
#include <string_view>

#include "backend/records.h"
#include "core/command_call.h"
#include "core/result.h"

namespace orvessa {

// A JSON string, taken unchanged (empty too). Anything else: "invalid type: <description>, expected a string".
Result<std::string> read_text_argument(const CommandCall& call, std::string_view key);

// A PinataFile as an object or a three-element array (records.h).
Result<PinataFile> read_pinata_file_argument(const CommandCall& call, std::string_view key);

// An argument that a call may leave out, naming the local file that the caller listed: `given`
// false when the call has no `key`; otherwise `file` is null's "no file was listed" or the object
// read as a ListedFile (records.h).
struct ListedFileArgument {
  bool given = false;
  std::optional<ListedFile> file;
};
Result<ListedFileArgument> read_optional_listed_file_argument(const CommandCall& call, std::string_view key);

}  // namespace orvessa
