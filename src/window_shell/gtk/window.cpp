/*
 * Builds one application window: a GtkWindow holding a menu bar over a WebKitWebView, configured
 * from its WindowConfig, together with the ShellWindow record that tracks both.
 * create_shell_window applies the window properties, makes the view with its own settings and
 * content manager, and attaches the command bridge, the policy filter and the native script
 * dialogs. It then measures the menu bar to size the window, connects the state, realize and
 * destroy handlers, and starts loading the page; present_shell_window shows it afterwards. The
 * destroy handler clears the record's pointers, which other code reads as the window being closed.
 */
#include "window_shell/gtk/window.h"

#include <cmath>

#include "window_shell/app_origin.h"
#include "window_shell/gtk/app_menu.h"
#include "window_shell/gtk/script_dialogs.h"

namespace orvessa {
namespace {

// Rounds to the nearest integer, with halves going away from zero: 799.5 gives 800.
gint pixels(double value) { return static_cast<gint>(std::lround(value)); }

// Navigation stays on the application's own origin; new windows are never opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Other decisions, such as responses, keep WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // Returning FALSE lets WebKit go ahead by default; any other URI, or a request with no URI, is
  // ignored.
  if (uri != nullptr && is_app_origin_uri(uri)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The record outlives its GtkWindow: later queries must see that the window is gone. The page's
// process is ended with the window: the page keeps nothing of its own to save (remembered values
// live in the credential store), and a web process left to end by itself takes up to seconds.
void on_destroy(GtkWidget*, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  if (window->view != nullptr) webkit_web_view_terminate_web_process(window->view);
  window->window = nullptr;
  window->view = nullptr;
}

void on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* window = static_cast<ShellWindow*>(data);
  // Only fullscreen is tracked here; the other window state is read from GTK when it is queried.
  window->fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

// Window functions GTK 3 has no property for: minimize and maximize buttons.
void on_realize(GtkWidget* widget, gpointer data) {
  const auto* window = static_cast<ShellWindow*>(data);
  // With all three allowed, the window manager's defaults stand and no functions are set.
  if (window->config.maximizable && window->config.minimizable && window->config.closable) return;
  // Moving and resizing stay allowed whatever the configuration; whether the window can be resized
  // is governed by gtk_window_set_resizable.
  int functions = GDK_FUNC_MOVE | GDK_FUNC_RESIZE;
  if (window->config.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (window->config.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (window->config.closable) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gtk_widget_get_window(widget), static_cast<GdkWMFunction>(functions));
}

// The configured sizes are the page's: the menu bar above the web view is added to the window's
// height, so the view gets exactly the configured area, at start and at the size limits.
void apply_geometry(GtkWindow* window, const WindowConfig& config, int menu_bar_height) {
  gtk_window_set_default_size(window, pixels(config.width), pixels(config.height) + menu_bar_height);
  GdkGeometry hints{};
  int mask = 0;
  if (config.minWidth || config.minHeight) {
    hints.min_width = pixels(config.minWidth.value_or(0));
    // Example: a minHeight of 400 with a 30-pixel menu bar gives a window minimum of 430. A bound
    // left unset on one axis becomes 0.
    hints.min_height = pixels(config.minHeight.value_or(0)) + menu_bar_height;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (config.maxWidth || config.maxHeight) {
    // G_MAXSHORT stands for no limit on an axis left unset; the menu bar is added only to a
    // configured height.
    hints.max_width = pixels(config.maxWidth.value_or(G_MAXSHORT));
    hints.max_height = config.maxHeight ? pixels(*config.maxHeight) + menu_bar_height : G_MAXSHORT;
    mask |= GDK_HINT_MAX_SIZE;
  }
  // Hints are set only when a limit was configured, so windows without limits stay unconstrained.
  if (mask != 0) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
}

void apply_position(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_position(window, config.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  // An explicit position needs both coordinates; with only one, placement is left to centering or
  // to the window manager.
  if (config.x && config.y) gtk_window_move(window, pixels(*config.x), pixels(*config.y));
}

void apply_window_properties(GtkWindow* window, const WindowConfig& config) {
  gtk_window_set_title(window, config.title.c_str());
  apply_position(window, config);
  gtk_window_set_resizable(window, config.resizable ? TRUE : FALSE);
  gtk_window_set_deletable(window, config.closable ? TRUE : FALSE);
  gtk_window_set_decorated(window, config.decorations ? TRUE : FALSE);
  gtk_window_set_keep_above(window, config.alwaysOnTop ? TRUE : FALSE);
  gtk_window_set_keep_below(window, config.alwaysOnBottom ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(window, config.skipTaskbar ? TRUE : FALSE);
  gtk_window_set_accept_focus(window, TRUE);
  gtk_window_set_focus_on_map(window, config.focus ? TRUE : FALSE);
  if (config.visibleOnAllWorkspaces) gtk_window_stick(window);
  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    // When the screen offers no RGBA visual, the default visual stays, though painting is still
    // left to the application.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
  // GTK 3 keeps the dark variant per application, not per window.
  if (config.theme)
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 *config.theme == WindowTheme::dark ? TRUE : FALSE, nullptr);
  // Maximize and fullscreen are requested before the window is shown and take effect once it is
  // mapped.
  if (config.maximized) gtk_window_maximize(window);
  if (config.fullscreen) gtk_window_fullscreen(window);
}

WebKitWebView* make_view(WebKitWebContext* context, const WindowConfig& config, const WindowOptions& options,
                         WebKitUserContentManager* manager) {
  WebKitSettings* settings = webkit_settings_new();
  if (config.userAgent) webkit_settings_set_user_agent(settings, config.userAgent->c_str());
  // Windows opened by script are refused here as well as by the new-window policy.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            manager, "settings", settings, "is-controlled-by-automation",
                                            options.controlled_by_automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  if (config.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  // Unsetting the drag destination makes the view ignore dropped files and data.
  if (!config.dragDropEnabled) gtk_drag_dest_unset(GTK_WIDGET(view));
  return view;
}

}  // namespace

std::unique_ptr<ShellWindow> create_shell_window(ShellApp& app, WebKitWebContext* context, const WindowConfig& config,
                                                 const WindowOptions& options) {
  auto shell_window = std::make_unique<ShellWindow>();
  shell_window->label = config.label;
  shell_window->config = config;

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  shell_window->window = window;
  gtk_widget_set_name(GTK_WIDGET(window), config.label.c_str());
  apply_window_properties(window, config);

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitWebView* view = make_view(context, config, options, manager);
  g_object_unref(manager);  // the view holds it
  shell_window->view = view;
  // The bridge lives inside the heap-allocated ShellWindow, whose address does not change, so the
  // pointer given to the content manager stays valid.
  shell_window->bridge = BridgeEndpoint{&app, view, config.label};
  attach_command_bridge(webkit_web_view_get_user_content_manager(view), &shell_window->bridge);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  show_script_dialogs_natively(view, app.context.configuration.product_name);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* menu_bar = build_menu_bar(app.menu, *shell_window);
  gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  // Measured once it sits in the window, where the theme's style applies to it, with its items
  // shown (hidden ones take no room).
  gtk_widget_show_all(menu_bar);
  int menu_bar_height = 0;
  // The natural height is taken, which is what the vertical box gives a non-expanding child.
  gtk_widget_get_preferred_height(menu_bar, nullptr, &menu_bar_height);
  apply_geometry(window, config, menu_bar_height);

  // The handlers get the record's address, which stays valid after the unique_ptr is returned,
  // because moving the pointer does not move the object.
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), shell_window.get());
  g_signal_connect(window, "realize", G_CALLBACK(on_realize), shell_window.get());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), shell_window.get());

  // App pages are mapped to the application's origin URI by app_page_uri; any other URL is loaded
  // as given.
  if (config.url.kind == WindowUrlKind::app_page)
    webkit_web_view_load_uri(view, app_page_uri(config.url.value).c_str());
  else
    webkit_web_view_load_uri(view, config.url.value.c_str());
  return shell_window;
}

void present_shell_window(ShellWindow& window) {
  // A hidden window is still created and loads its page; it is simply not shown.
  if (!window.config.visible) return;
  gtk_widget_show_all(GTK_WIDGET(window.window));
  // Focus goes to the view, so keyboard input reaches the page rather than the menu bar.
  gtk_widget_grab_focus(GTK_WIDGET(window.view));
  if (window.config.focus) gtk_window_present(window.window);
}

}  // namespace orvessa
