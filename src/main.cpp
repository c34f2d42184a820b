// Start-up: assemble the application on the window shell, build the application context on a
// thread of its own with an 8 MiB stack, then hand both to the shell, which runs the main loop.
// Every failure here ends the process with exit status 101.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "backend/app_state.h"
#include "backend/dispatch.h"
#include "backend/kept_key_marker.h"
#include "backend/named_temporaries.h"
#include "backend/pinning_endpoints.h"
#include "context/application_context.h"
#include "credential_key_keeper.h"
#include "window_shell/app_builder.h"
#include "window_shell/platform.h"
#include "window_shell/plugin_list.h"

namespace {

using namespace orvessa;

constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;
constexpr char kContextThreadName[] = "gtk-app-context";  // at most 15 characters
constexpr int kFailureStatus = 101;

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(kFailureStatus);
}

[[noreturn]] void fatal_run(const std::string& error) { fatal("running the application failed: " + error); }

struct ContextThread {
  BuiltInTexts texts;
  std::optional<ApplicationContext> context;  // set when building succeeded
};

// The thread's failure is reported like a panic of that thread: its name and the error.
void* build_context(void* data) {
  auto* slot = static_cast<ContextThread*>(data);
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    slot->context = build_application_context(slot->texts);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "thread '%s' panicked: %s\n", kContextThreadName, error.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' panicked: an unknown failure\n", kContextThreadName);
  }
  return nullptr;
}

ApplicationContext build_context_on_its_thread(const BuiltInTexts& texts) {
  ContextThread slot{texts, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStackSize);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, build_context, &slot);
  pthread_attr_destroy(&attributes);
  if (error != 0)
    fatal("unable to create thread with 8MiB stack: " + std::string(std::strerror(error)) + " (os error " +
          std::to_string(error) + ")");
  pthread_join(thread, nullptr);
  if (!slot.context) fatal("creating the generated GTK application context failed: its thread panicked");
  return std::move(*slot.context);
}

struct Switches {
  BuiltInTexts texts;
  RunOptions run;
};

// The product ignores its command line. The test build takes "--automation" (WebKitWebDriver),
// "--break-context-build" (a built-in text that fails to parse, for the failure exit) and
// "--quit-when-loaded" (the start-up benchmark).
Switches read_switches([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  Switches switches;
#ifdef ORVESSA_TEST_BUILD
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--automation") switches.run.automation = true;
    if (argument == "--break-context-build") switches.texts.version = "0.1";
    if (argument == "--quit-when-loaded") switches.run.quit_when_loaded = true;
  }
#endif
  return switches;
}

PinningEndpoints pinning_endpoints() {
#ifdef ORVESSA_TEST_BUILD
  return PinningEndpoints{ORVESSA_TEST_API_HOST, ORVESSA_TEST_GATEWAY_HOST, ""};
#else
  return built_in_pinning_endpoints();
#endif
}

}  // namespace

int main(int argc, char** argv) {
  // A page or peer that goes away must not end the program through a write on a closed pipe.
  signal(SIGPIPE, SIG_IGN);
  const Switches switches = read_switches(argc, argv);

  // The order matters only where it says so: the builder gathers the backend's state, the shell's
  // plug-ins and the command handler; the context is built next, on its own thread; building the
  // application initialises the plug-ins against it; then the shell runs.
  AppBuilder builder;
  auto state = std::make_unique<AppState>();
  AppState& shared_state = *state;
  (void)builder.manage(std::move(state));  // the only state: cannot be refused
  for (auto& plugin : make_shell_plugins()) builder.plugin(std::move(plugin));
  // Where the key is kept across restarts: this application's keeper over the platform's credential
  // store, which notes in the user's state folder that it keeps the key, so that a store missing
  // later is told from none at all. Every step that needs a key and holds none asks it again, so
  // no command waits for the start-up load below. All live until the process ends.
  const auto credentials = make_credential_store();
  CredentialKeyKeeper credential_keeper(*credentials);
  auto key_store =
      std::make_unique<MarkedKeyKeeper>(credential_keeper, kept_key_marker_path(switches.texts.identifier));
  // The downloads' named temporary files, removed at quit (they live until the process ends).
  NamedTemporaries named_temporaries;
  // The backend is the shell's command handler: every call that is not a plug-in's comes here.
  builder.invoke_handler([endpoints = pinning_endpoints(), keeper = key_store.get(), named = &named_temporaries](
                             CommandCall& call, CommandServices& services) {
    BackendServices backend{*services.state.find<AppState>(), services.tasks, endpoints, keeper, named};
    return dispatch_command(call, backend);
  });

  ApplicationContext context = build_context_on_its_thread(switches.texts);

  auto app = builder.build(std::move(context));
  if (!app) fatal_run(app.error());

  // The key of an earlier run, loaded beside the window once the run can no longer fail, so a
  // failure exit prints nothing on standard output. A store that is locked now is asked again by
  // the first upload or download.
  RunOptions run_options = switches.run;
  run_options.when_running = [keeper = key_store.get(), &shared_state] {
    try {
      std::thread([keeper, &shared_state] { (void)load_kept_encryption_key(*keeper, shared_state); }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the first upload or download asks the store instead.
    }
  };

  auto ran = run_application(app.value(), run_options);
  if (!ran) fatal_run(ran.error());
  // Quitting ends the process: tasks still running are not waited for and nothing is saved. A
  // download under way leaves nothing: its unnamed file goes with the process, a named one here.
  named_temporaries.remove_all();
  std::fflush(nullptr);
  std::_Exit(0);
}
