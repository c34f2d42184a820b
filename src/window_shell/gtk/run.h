#pragma once
// Runs a built application on GTK: opens the configured windows with the page and runs the main
// loop on the calling thread until the last window is closed or the user quits.
#include <functional>

#include "core/result.h"
#include "window_shell/shell_app.h"

namespace orvessa {

struct RunOptions {
  bool automation = false;        // test build only: let WebKitWebDriver drive the main window
  bool quit_when_loaded = false;  // test build only: end the run once the first page has loaded
  // Runs once on the calling thread when the windows are open and the loop is about to start,
  // that is once the run can no longer fail.
  std::function<void()> when_running;
};

// Fails only before the loop starts (no display). Returns once the loop has ended.
Status run_application(ShellApp& app, const RunOptions& options = {});

}  // namespace orvessa
