#pragma once
// Renders the default application menu as a GTK menu bar for one window.
#include <gtk/gtk.h>

#include "window_shell/app_menu_model.h"

namespace orvessa {

struct ShellWindow;

// The window must outlive the menu bar (it owns it).
GtkWidget* build_menu_bar(const MenuModel& model, ShellWindow& window);

}  // namespace orvessa
