#pragma once
// What the platform layer provides for a built application: running it, and the system's
// credential store. On Linux gtk/ implements both (GTK 3, WebKitGTK, libsecret); a port to another
// system replaces gtk/ and nothing above it changes.
#include <functional>
#include <memory>

#include "core/result.h"
#include "window_shell/credential_store.h"
#include "window_shell/shell_app.h"

namespace orvessa {

struct RunOptions {
  bool automation = false;        // test build only: let WebKitWebDriver drive the main window
  bool quit_when_loaded = false;  // test build only: end the run once the first page has loaded
  // Runs once on the calling thread when the windows are open and the loop is about to start,
  // that is once the run can no longer fail.
  std::function<void()> when_running;
};

// Opens the configured windows with the page and runs the main loop on the calling thread until
// the last window is closed or the user quits. Fails only before the loop starts (no display).
// Returns once the loop has ended.
Status run_application(ShellApp& app, const RunOptions& options = {});

// The Secret Service on Linux, under the application identifier "com.kelvarn.app". No Secret
// Service on the session bus (or no session bus) answers no_store. May be used from any thread.
std::unique_ptr<CredentialStore> make_credential_store();

}  // namespace orvessa
