#pragma once
// encrypt_and_upload: seals one local file under the backend's key (made on first use) and pins
// the blob at the service under the file's plain name.
#include <chrono>
#include <cstdint>
#include <string>

#include "backend/app_state.h"
#include "backend/dispatch.h"
#include "backend/key_keeper.h"
#include "backend/pinning_endpoints.h"
#include "backend/random_source.h"
#include "core/result.h"

namespace orvessa {

// A file that changed while it was read is read and sent again, whole, after a pause, up to this
// many reads in all. A save in progress settles well within the pauses; a file still changing
// after three reads is written all the time (a log, a database), and every further read would
// cost a whole read and send for nothing, so the call gives up and the run goes on without it.
inline constexpr int kUploadReadAttempts = 3;
inline constexpr std::chrono::milliseconds kPauseBeforeReadingAgain{250};

// Prints, in order: "Encrypting and uploading file: <path>", "Generated new encryption key" (only
// when it made the key), "Read file: <n> bytes", "Encrypted file: <n + 16> bytes",
// "File uploaded successfully: <name>". The pin records the file's modification time, taken from
// the open file before it is read. The key is made before the token is looked at, so a call
// without a token still leaves a key behind. Before each read again it prints "File changed while
// it was read, reading it again: <path>". Errors: "JWT not set", the operating system's text,
// "Not a regular file: <path>", "File changed while it was read: <path>; it will be uploaded at
// the next sync" (it changed during every read; nothing is pinned), "Invalid Length", the cipher's text,
// "Failed to upload to Pinata: " + curl's text or the body.
// With a keeper the kept key is used when no key is held, and a key made here is kept first; a
// locked or silent store fails the call before anything is read or sent (key_keeper.h).
Status encrypt_and_upload(AppState& state, const PinningEndpoints& endpoints, const std::string& file_path,
                          RandomFill random = fill_random, KeyKeeper* keeper = nullptr);

// The metadata part of the upload form, as compact JSON in this key order:
// {"name":<file name>,"keyvalues":{"mtime":"<modified_seconds in decimal>"}}. The recorded time
// is what the pin list answers as the pin's `modified`, so the file and its pin compare equal.
std::string upload_metadata_text(const std::string& file_name, std::uint64_t modified_seconds);

// Command body for the command table: reads `filePath`, answers "null".
Result<std::string> encrypt_and_upload_command(const CommandCall& call, BackendServices& services);

}  // namespace orvessa
