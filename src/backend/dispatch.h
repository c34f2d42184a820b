#pragma once
// The one entry through which the page reaches the backend.
#include "app_state.h"
#include "command_call.h"
#include "pinning_endpoints.h"
#include "task_spawner.h"

namespace orvessa {

struct BackendServices {
  AppState& state;
  TaskSpawner& tasks;
  PinningEndpoints endpoints;
};

// Handled: the call has been answered (synchronous commands) or will be by its task; the call's
// responder has then been taken. Not handled: the name is not one of the seven, and the call is
// left untouched for the shell to answer.
bool dispatch_command(CommandCall& call, BackendServices& services);

}  // namespace orvessa
