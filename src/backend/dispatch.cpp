#include "backend/dispatch.h"

#include <exception>
#include <memory>
#include <string_view>

#include "backend/download.h"
#include "backend/folder_listing.h"
#include "backend/key_commands.h"
#include "backend/pin_list.h"
#include "backend/upload.h"

namespace orvessa {
namespace {

// A command that may ask the key's store runs as a task when there is a store: the store can take
// seconds, and the window never waits for it.
enum class Runs { at_once, as_task, as_task_with_keeper };

struct CommandEntry {
  std::string_view name;
  Runs runs;
  CommandBody body;
};

// The command table. Synchronous commands run on the calling thread; task commands on a task of
// their own. Names match exactly, byte for byte.
constexpr CommandEntry kCommands[] = {
    {"set_jwt", Runs::at_once, set_jwt_command},
    {"export_encryption_key", Runs::as_task_with_keeper, export_encryption_key_command},
    {"import_encryption_key", Runs::as_task_with_keeper, import_encryption_key_command},
    {"read_directory", Runs::at_once, read_directory_command},
    {"encrypt_and_upload", Runs::as_task, encrypt_and_upload_command},
    {"list_pinata_files", Runs::as_task, list_pinata_files_command},
    {"download_and_decrypt_file", Runs::as_task, download_and_decrypt_file_command},
};

std::string failure_text_of_exception() {
  try {
    throw;
  } catch (const std::exception& error) {
    return std::string("Internal error: ") + error.what();
  } catch (...) {
    return "Internal error";
  }
}

// Runs the body and answers the call exactly once, whatever the body does.
void run_and_answer(CommandBody body, CommandCall& call, BackendServices& services) noexcept {
  try {
    auto answer = body(call, services);
    if (answer) {
      call.responder.resolve(std::move(answer).value());
    } else {
      call.responder.reject(answer.error());
    }
  } catch (...) {
    try {
      call.responder.reject(failure_text_of_exception());
    } catch (...) {
      // Nothing left to answer with; the responder's own drop rejects the call.
    }
  }
}

}  // namespace

void start_command_task(CommandBody body, CommandCall& call, BackendServices& services) {
  // Shared, since std::function must be copyable and the call's responder is not.
  auto moved = std::make_shared<CommandCall>(std::move(call));
  try {
    services.tasks.spawn([body, task_call = moved, task_services = services]() mutable {
      run_and_answer(body, *task_call, task_services);
    });
  } catch (...) {
    // No thread could be made: the call is answered here instead of being lost.
    moved->responder.reject(failure_text_of_exception());
  }
}

bool dispatch_command(CommandCall& call, BackendServices& services) {
  for (const auto& entry : kCommands) {
    if (entry.name != call.command) continue;
    const bool at_once =
        entry.runs == Runs::at_once || (entry.runs == Runs::as_task_with_keeper && services.key_keeper == nullptr);
    if (at_once) {
      run_and_answer(entry.body, call, services);
    } else {
      start_command_task(entry.body, call, services);
    }
    return true;
  }
  return false;
}

}  // namespace orvessa
