#pragma once
// The hook through which the shell hands the page's calls of the program's own commands over.
#include <functional>

#include "core/command_call.h"
#include "core/task_spawner.h"
#include "window_shell/managed_state.h"

namespace orvessa {

struct CommandServices {
  const ManagedState& state;
  TaskSpawner& tasks;
};

// True: the handler took the call (answered it, or a task will). False: the name is not the
// handler's; the call is untouched and the shell answers it.
using CommandHandler = std::function<bool(CommandCall& call, CommandServices& services)>;

// The builder's default: handles no name.
inline bool handle_no_command(CommandCall&, CommandServices&) { return false; }

}  // namespace orvessa
