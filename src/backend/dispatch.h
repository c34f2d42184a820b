#pragma once
// The one entry through which the page reaches the backend.
#include "backend/app_state.h"
#include "backend/key_keeper.h"
#include "backend/named_temporaries.h"
#include "backend/pinning_endpoints.h"
#include "core/command_call.h"
#include "core/result.h"
#include "core/task_spawner.h"

namespace orvessa {

struct BackendServices {
  AppState& state;
  TaskSpawner& tasks;
  PinningEndpoints endpoints;
  KeyKeeper* key_keeper = nullptr;  // keeps the key across restarts; none: memory only
  // The downloads' named temporary files, removed when the program quits; none: left to the
  // next folder listing.
  NamedTemporaries* named_temporaries = nullptr;
};

// A command's body: reads its arguments from the call (argument_reader.h) in the table's order,
// does its work and gives its answer as JSON text ("null" for no result) or an error text.
// The dispatcher answers the call with it exactly once; an exception escaping a body becomes an
// error answer. Task bodies run on a thread of services.tasks; a body must not keep references
// to the call or the services beyond its return.
using CommandBody = Result<std::string> (*)(const CommandCall& call, BackendServices& services);

// The task frame: moves the call into a task on services.tasks, which runs the body and answers
// the call exactly once. When no task can be started the call is answered with an error at once.
void start_command_task(CommandBody body, CommandCall& call, BackendServices& services);

// Handled: the call has been answered (synchronous commands) or will be by its task; the call's
// responder has then been taken. Not handled: the name is not one of the seven, and the call is
// left untouched for the shell to answer.
bool dispatch_command(CommandCall& call, BackendServices& services);

}  // namespace orvessa
