#pragma once
// WebKit's helper processes (web, network and GPU processes and the sandbox's wrappers), which
// WebKit starts as children of this process.
#include <chrono>

namespace orvessa {

// Runs the main context until no helper child is left or `limit` has passed, so that helpers
// told to end with the web context end before the program does.
void wait_for_helper_processes(std::chrono::milliseconds limit);

}  // namespace orvessa
