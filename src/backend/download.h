#pragma once
// download_and_decrypt_file: fetches a pin's blob from the gateway, opens it with the backend's
// key and writes the plaintext directly inside the chosen folder under the pin's file name.
#include <optional>
#include <string>
#include <string_view>

#include "backend/app_state.h"
#include "backend/argument_reader.h"
#include "backend/dispatch.h"
#include "backend/key_keeper.h"
#include "backend/named_temporaries.h"
#include "backend/pinning_endpoints.h"
#include "backend/records.h"
#include "core/result.h"

namespace orvessa {

// Prints "Downloading and decrypting file: <name>", "Downloaded encrypted data: <n> bytes",
// "Decrypted file: <n - 28> bytes", "File written to: <quoted target>". The key is taken before
// any request. The file is replaced whole (temporary file, flush, rename), keeps the replaced
// file's permissions and extended attributes and gets the pin's `modified` as its modification
// time. A file saved on this device is left as saved and the call fails with "File changed
// during download, left as saved: <quoted target>": one that no longer stands as `listed` says
// (when given) before anything is fetched, and one that changed while the download ran. On any
// failure an existing file stays as it was.
// Errors: "Encryption key not set", the gateway's texts, the blob's texts, the name's text, the
// operating system's text.
// With a keeper and no key held, the kept key is used (key_keeper.h). A named temporary file is
// noted in `named` while it exists (named_temporaries.h).
Status download_and_decrypt_file(AppState& state, const PinningEndpoints& endpoints, const PinataFile& file,
                                 const std::string& folder_path, const ListedFileArgument& listed = {},
                                 KeyKeeper* keeper = nullptr, NamedTemporaries* named = nullptr);

// Command body for the command table: reads `file`, `folderPath`, then the optional `localFile`
// (the FileEntry listed under the target's name, or null for none); answers "null".
Result<std::string> download_and_decrypt_file_command(const CommandCall& call, BackendServices& services);

}  // namespace orvessa
