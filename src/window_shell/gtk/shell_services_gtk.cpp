/*
 * Answers the plug-ins' queries about the run's windows from the live GTK objects. Each query
 * looks a window up by label through find, which skips records whose GtkWindow has been destroyed,
 * so a closed window reads as absent. window_state gathers geometry in logical pixels and
 * multiplies it by the widget's scale factor to report physical pixels. It then adds flags read
 * from GTK and from the window's configuration.
 */
#include "window_shell/gtk/shell_services_gtk.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvessa {
namespace {

// Negative products are clamped to 0 before the unsigned cast; for example, 800 logical pixels at
// scale 2 give 1600.
std::uint32_t physical(int logical, int scale) { return static_cast<std::uint32_t>(std::max(0, logical * scale)); }

std::string current_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  // Dark if the application prefers it, if the theme's name ends in -dark or :dark, or if
  // GTK_THEME asks for a dark variant; otherwise light.
  bool dark = prefer_dark != FALSE;
  if (theme_name != nullptr) {
    const std::string name(theme_name);
    dark = dark || name.ends_with("-dark") || name.ends_with(":dark");
    g_free(theme_name);
  }
  if (const char* forced = g_getenv("GTK_THEME"); forced != nullptr && std::strstr(forced, ":dark") != nullptr)
    dark = true;
  return dark ? "dark" : "light";
}

// The web view's area in screen coordinates; the configured size at the window's position until
// the view has been laid out.
GdkRectangle page_area(const ShellWindow& shell_window) {
  GtkWidget* view = GTK_WIDGET(shell_window.view);
  GdkRectangle area{0, 0, static_cast<int>(std::lround(shell_window.config.width)),
                    static_cast<int>(std::lround(shell_window.config.height))};
  gtk_window_get_position(shell_window.window, &area.x, &area.y);
  GdkWindow* view_window = gtk_widget_get_window(view);
  // Until the view has its own GdkWindow and is mapped, its allocation means nothing, so the
  // fallback area is returned.
  if (view_window == nullptr || !gtk_widget_get_mapped(view)) return area;
  area.width = gtk_widget_get_allocated_width(view);
  area.height = gtk_widget_get_allocated_height(view);
  // Replaces the window's position with the view's top-left corner in root coordinates, which lies
  // below the menu bar.
  gdk_window_get_origin(view_window, &area.x, &area.y);
  return area;
}

}  // namespace

std::string GtkShellServices::app_name() const { return app_.menu.about.name; }
std::string GtkShellServices::app_version() const { return app_.menu.about.version; }

const ShellWindow* GtkShellServices::find(std::string_view label) const {
  for (const auto& window : windows_)
    if (window->window != nullptr && window->label == label) return window.get();
  return nullptr;
}

std::vector<std::string> GtkShellServices::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& window : windows_)
    if (window->window != nullptr) labels.push_back(window->label);
  return labels;
}

std::optional<WindowState> GtkShellServices::window_state(std::string_view label) const {
  const ShellWindow* shell_window = find(label);
  if (shell_window == nullptr) return std::nullopt;
  GtkWindow* window = shell_window->window;
  GtkWidget* widget = GTK_WIDGET(window);
  const int scale = gtk_widget_get_scale_factor(widget);

  WindowState state;
  state.label = shell_window->label;
  const char* title = gtk_window_get_title(window);
  // A window with no title reports an empty string.
  state.title = title != nullptr ? title : "";
  // Inner is the page's area, the web view below the menu bar; outer is the whole window with
  // its menu bar and frame.
  int width = 0;
  int height = 0;
  gtk_window_get_size(window, &width, &height);
  state.outer_size = {physical(width, scale), physical(height, scale)};
  int x = 0;
  int y = 0;
  gtk_window_get_position(window, &x, &y);
  state.outer_position = {x * scale, y * scale};
  const auto view_area = page_area(*shell_window);
  state.inner_size = {physical(view_area.width, scale), physical(view_area.height, scale)};
  state.inner_position = {view_area.x * scale, view_area.y * scale};
  // Once the window is realized, its frame extents replace the size and position taken from
  // GtkWindow, so outer includes the window manager's frame; before that, the client size stands.
  if (GdkWindow* gdk_window = gtk_widget_get_window(widget)) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk_window, &frame);
    state.outer_size = {physical(frame.width, scale), physical(frame.height, scale)};
    state.outer_position = {frame.x * scale, frame.y * scale};
    const GdkWindowState flags = gdk_window_get_state(gdk_window);
    state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
    state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  state.scale_factor = static_cast<double>(scale);
  state.focused = gtk_window_is_active(window) != FALSE;
  state.maximized = gtk_window_is_maximized(window) != FALSE;
  state.visible = gtk_widget_get_visible(widget) != FALSE;
  state.resizable = gtk_window_get_resizable(window) != FALSE;
  state.decorated = gtk_window_get_decorated(window) != FALSE;
  state.closable = gtk_window_get_deletable(window) != FALSE;
  // GTK 3 has no property for these buttons, so the configured values are reported.
  state.maximizable = shell_window->config.maximizable;
  state.minimizable = shell_window->config.minimizable;
  state.enabled = gtk_widget_is_sensitive(widget) != FALSE;
  // The dark variant is application-wide in GTK 3, so every window reports the same theme.
  state.theme = current_theme();
  return state;
}

Status GtkShellServices::toggle_maximize(std::string_view label) {
  const ShellWindow* shell_window = find(label);
  // An unknown or already destroyed window is an error, not a no-op.
  if (shell_window == nullptr) return fail("window '" + std::string(label) + "' not found");
  if (gtk_window_is_maximized(shell_window->window))
    gtk_window_unmaximize(shell_window->window);
  else
    gtk_window_maximize(shell_window->window);
  return Done{};
}

}  // namespace orvessa
