// The commands of the shell's core plug-ins and of the dialog and shell plug-ins, one list per
// key; the default set's members follow each list.
#include "context/access_manifests_tables.h"

namespace orvessa::manifest_tables {

// Each entry gives the manifest key, the plug-in name used in descriptions, the full command list
// and the commands allowed by default. Only the full list makes allow- and deny- permissions, and
// the default set names "allow-" plus each default command. A default command missing from the
// full list would therefore give a member that resolution fails as "no permission or set". The
// default list's order becomes the order of the set's members. build_access_manifests walks this
// table in order, and the static is built once, on the first call.
const std::vector<CommandKey>& command_keys() {
  // A table, laid out by hand.
  // clang-format off
  static const std::vector<CommandKey> keys = {
      {"core:app", "app",
       {"app_hide", "app_show", "default_window_icon", "name", "orvessa_shell_version", "set_app_theme", "version"},
       {"version", "name", "orvessa_shell_version"}},
      {"core:event", "event",
       {"emit", "emit_to", "listen", "unlisten"},
       {"listen", "unlisten", "emit", "emit_to"}},
      {"core:image", "image",
       {"from_bytes", "from_path", "new", "rgba", "size"},
       {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"core:menu", "menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"},
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
        "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
        "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"}},
      {"core:path", "path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
      {"core:resources", "resources", {"close"}, {"close"}},
      {"core:tray", "tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"}},
      {"core:webview", "webview",
       {"create_webview", "create_webview_window", "get_all_webviews", "internal_toggle_devtools", "print",
        "reparent", "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
        "webview_show", "webview_size"},
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"}},
      {"core:window", "window",
       {"available_monitors", "center", "close", "create", "current_monitor", "cursor_position", "destroy",
        "get_all_windows", "hide", "inner_position", "inner_size", "internal_toggle_maximize", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "maximize", "minimize",
        "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "request_user_attention",
        "scale_factor", "set_always_on_bottom", "set_always_on_top", "set_background_color", "set_badge_count",
        "set_closable", "set_content_protected", "set_cursor_grab", "set_cursor_icon", "set_cursor_position",
        "set_cursor_visible", "set_decorations", "set_effects", "set_enabled", "set_focus", "set_fullscreen",
        "set_icon", "set_ignore_cursor_events", "set_max_size", "set_maximizable", "set_min_size",
        "set_minimizable", "set_position", "set_progress_bar", "set_resizable", "set_shadow", "set_size",
        "set_skip_taskbar", "set_theme", "set_title", "set_visible_on_all_workspaces", "show", "start_dragging",
        "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize", "unminimize"},
       {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
        "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
        "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "title", "current_monitor",
        "primary_monitor", "monitor_from_point", "available_monitors", "cursor_position", "theme",
        "internal_toggle_maximize"}},
      {"dialog", "dialog",
       {"ask", "confirm", "message", "open", "save"},
       {"ask", "confirm", "message", "save", "open"}},
      {"shell", "shell",
       {"execute", "kill", "open", "spawn", "stdin_write"},
       {"open"}},
  };
  // clang-format on
  return keys;
}

}  // namespace orvessa::manifest_tables
