#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "window_shell/gtk/asset_scheme.h"
#include "window_shell/gtk/automation.h"
#include "window_shell/gtk/dialogs.h"
#include "window_shell/gtk/helper_processes.h"
#include "window_shell/gtk/link_opener.h"
#include "window_shell/gtk/shell_services_gtk.h"
#include "window_shell/gtk/window.h"
#include "window_shell/platform.h"

namespace orvessa {
namespace {

// A helper that has not ended by then is left to end on its own.
constexpr std::chrono::milliseconds kHelperEndLimit{2000};

struct RunState {
  std::vector<std::unique_ptr<ShellWindow>> windows;
  int open_windows = 0;
};

void on_window_destroyed(GtkWidget*, gpointer data) {
  auto* state = static_cast<RunState*>(data);
  // Windows destroyed after the loop, at the end of the run, have no loop to end.
  if (--state->open_windows == 0 && gtk_main_level() > 0) gtk_main_quit();
}

// window.close() in the page, or the automation session ending, closes the window.
void on_view_close(WebKitWebView*, gpointer data) { gtk_widget_destroy(GTK_WIDGET(static_cast<GtkWindow*>(data))); }

// The start-up benchmark times start to this line, which no teardown after it can stretch.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::fputs("page loaded\n", stdout);
  std::fflush(stdout);
  gtk_main_quit();
}

void set_default_icon(const ApplicationContext& context) {
  constexpr int side = kDefaultWindowIconSide;
  if (context.default_window_icon.size() != static_cast<std::size_t>(side * side * 4)) return;
  // The pixels are constants of the program: referenced in place, never freed.
  GdkPixbuf* icon = gdk_pixbuf_new_from_data(context.default_window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8, side,
                                             side, side * 4, nullptr, nullptr);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

WebKitWebContext* make_web_context(const ShellApp& app) {
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_asset_scheme(context, *app.context.assets);
  return context;
}

// Tears down what the run made, the windows with their web views and then the web context, and
// waits for WebKit's helper processes to end with them, so none outlives the program.
void end_run(RunState& state, WebKitWebContext* web_context) {
  for (const auto& window : state.windows)
    if (window->window != nullptr) gtk_widget_destroy(GTK_WIDGET(window->window));
  g_object_unref(web_context);
  wait_for_helper_processes(kHelperEndLimit);
}

}  // namespace

Status run_application(ShellApp& app, const RunOptions& options) {
  if (!app.context.assets) return fail("the application context has no asset provider");
  if (gtk_init_check(nullptr, nullptr) == FALSE) return fail("cannot open a display (no X11 or Wayland display)");
  g_set_prgname(app.context.configuration.product_name.c_str());
  g_set_application_name(app.context.configuration.product_name.c_str());
  set_default_icon(app.context);
  app.context.assets->set_up();

  WebKitWebContext* web_context = make_web_context(app);
  AutomationTarget automation{nullptr, app.context.product};
  if (options.automation) allow_automation(web_context, &automation);

  RunState state;
  GtkDialogs dialogs([&state](std::string_view label) -> GtkWindow* {
    for (const auto& window : state.windows)
      if (window->window != nullptr && window->label == label) return window->window;
    return nullptr;
  });
  GtkLinkOpener links;
  GtkShellServices services(app, state.windows, dialogs, links);
  app.services = &services;

  for (const auto& config : app.context.configuration.app.windows) {
    if (!config.create) continue;
    auto window =
        create_shell_window(app, web_context, config, WindowOptions{options.automation && automation.view == nullptr});
    if (options.automation && automation.view == nullptr) automation.view = window->view;
    g_signal_connect(window->view, "close", G_CALLBACK(on_view_close), window->window);
    g_signal_connect(window->window, "destroy", G_CALLBACK(on_window_destroyed), &state);
    if (options.quit_when_loaded && state.windows.empty())
      g_signal_connect(window->view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    ++state.open_windows;
    state.windows.push_back(std::move(window));
  }
  for (auto& window : state.windows) present_shell_window(*window);
  if (options.when_running) options.when_running();

  if (state.open_windows > 0) gtk_main();

  end_run(state, web_context);
  app.services = nullptr;
  app.context.assets->release();
  return Done{};
}

}  // namespace orvessa
