/*
 * Renders a MenuModel as a GTK menu bar for one window and carries out the chosen actions.
 * build_menu_bar() makes one item per MenuItem and attaches any accelerator to a group held by the
 * window. It gives each item a heap MenuTarget naming the window, the About data and the action.
 * on_activate() turns that action into a GTK window call, a WebKit editing command or the About
 * dialog.
 */
#include "window_shell/gtk/app_menu.h"

#include "window_shell/gtk/window.h"

namespace orvessa {
namespace {

// Holds pointers, not copies, so the window and the model passed to build_menu_bar() must outlive
// the menu bar.
struct MenuTarget {
  ShellWindow* window;
  const AboutInfo* about;
  MenuAction action;
};

void show_about(const ShellWindow& window, const AboutInfo& about) {
  GtkWidget* dialog = gtk_about_dialog_new();
  gtk_window_set_transient_for(GTK_WINDOW(dialog), window.window);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), about.name.c_str());
  gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), about.version.c_str());
  // The logo is the window's own icon, or else the first of the default icon list.
  if (GdkPixbuf* icon = gtk_window_get_icon(window.window))
    gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), icon);
  else if (GList* icons = gtk_window_get_default_icon_list()) {
    gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), GDK_PIXBUF(icons->data));
    // Frees only the list, whose copy does not add references to the icons, so they are not
    // unreferenced here.
    g_list_free(icons);
  }
  // Any response, including closing the dialog, destroys it.
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(dialog);
}

void run_editing(const ShellWindow& window, const char* command) {
  webkit_web_view_execute_editing_command(window.view, command);
}

void on_activate(GtkMenuItem*, gpointer data) {
  const auto* target = static_cast<MenuTarget*>(data);
  ShellWindow& window = *target->window;
  switch (target->action) {
    case MenuAction::about: show_about(window, *target->about); break;
    case MenuAction::quit: gtk_main_quit(); break;
    case MenuAction::undo: run_editing(window, WEBKIT_EDITING_COMMAND_UNDO); break;
    case MenuAction::redo: run_editing(window, WEBKIT_EDITING_COMMAND_REDO); break;
    case MenuAction::cut: run_editing(window, WEBKIT_EDITING_COMMAND_CUT); break;
    case MenuAction::copy: run_editing(window, WEBKIT_EDITING_COMMAND_COPY); break;
    case MenuAction::paste: run_editing(window, WEBKIT_EDITING_COMMAND_PASTE); break;
    case MenuAction::select_all: run_editing(window, WEBKIT_EDITING_COMMAND_SELECT_ALL); break;
    case MenuAction::toggle_fullscreen:
      // Reads the fullscreen flag kept on ShellWindow instead of asking GTK, so that flag must
      // follow the window's real state.
      if (window.fullscreen)
        gtk_window_unfullscreen(window.window);
      else
        gtk_window_fullscreen(window.window);
      break;
    case MenuAction::minimize: gtk_window_iconify(window.window); break;
    case MenuAction::maximize:
      if (gtk_window_is_maximized(window.window))
        gtk_window_unmaximize(window.window);
      else
        gtk_window_maximize(window.window);
      break;
    case MenuAction::close_window: gtk_window_close(window.window); break;
  }
}

void free_target(gpointer data, GClosure*) { delete static_cast<MenuTarget*>(data); }

}  // namespace

GtkWidget* build_menu_bar(const MenuModel& model, ShellWindow& window) {
  GtkWidget* bar = gtk_menu_bar_new();
  GtkAccelGroup* accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(window.window, accelerators);
  // The window now holds its own reference to the group, so dropping this one leaves the group
  // alive as long as the window.
  g_object_unref(accelerators);

  for (const auto& menu : model.menus) {
    GtkWidget* top = gtk_menu_item_new_with_mnemonic(menu.title.c_str());
    GtkWidget* submenu = gtk_menu_new();
    for (const auto& item : menu.items) {
      if (item.separator_before) gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_separator_menu_item_new());
      GtkWidget* entry = gtk_menu_item_new_with_mnemonic(item.label.c_str());
      if (!item.accelerator.empty()) {
        guint key = 0;
        GdkModifierType modifiers{};
        gtk_accelerator_parse(item.accelerator.c_str(), &key, &modifiers);
        // gtk_accelerator_parse leaves key at 0 for text it cannot read, and such an accelerator
        // is skipped; GTK_ACCEL_VISIBLE shows it beside the label.
        if (key != 0) gtk_widget_add_accelerator(entry, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
      }
      // free_target deletes the MenuTarget once the handler is disconnected, which includes the
      // item being destroyed.
      g_signal_connect_data(entry, "activate", G_CALLBACK(on_activate),
                            new MenuTarget{&window, &model.about, item.action}, free_target, GConnectFlags{});
      gtk_menu_shell_append(GTK_MENU_SHELL(submenu), entry);
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), top);
  }
  return bar;
}

}  // namespace orvessa
