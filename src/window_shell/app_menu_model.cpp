/*
 * Describes the shell's default menu bar as plain data, built from the product name and the
 * version text; nothing here touches the platform.
 */
#include "window_shell/app_menu_model.h"

namespace orvessa {

MenuModel default_app_menu(const std::string& product_name, const std::string& version_text) {
  MenuModel model;
  model.about = AboutInfo{product_name, version_text};
  // For a product named "Notes" this gives "_About Notes", used in the product menu and again
  // under Help.
  const std::string about_label = "_About " + product_name;
  // separator_before is true on Quit, Cut, Select All and Close Window, so a line sets each of
  // them, or its group, apart from the items above.
  model.menus = {
      Menu{product_name,
           {
               MenuItem{about_label, MenuAction::about, "", false},
               MenuItem{"_Quit", MenuAction::quit, "<Control>q", true},
           }},
      // Edit commands carry no accelerators: the web view handles its own editing keys.
      Menu{"_Edit",
           {
               MenuItem{"_Undo", MenuAction::undo, "", false},
               MenuItem{"_Redo", MenuAction::redo, "", false},
               MenuItem{"Cu_t", MenuAction::cut, "", true},
               MenuItem{"_Copy", MenuAction::copy, "", false},
               MenuItem{"_Paste", MenuAction::paste, "", false},
               MenuItem{"Select _All", MenuAction::select_all, "", true},
           }},
      Menu{"_View", {MenuItem{"_Full Screen", MenuAction::toggle_fullscreen, "F11", false}}},
      Menu{"_Window",
           {
               MenuItem{"Mi_nimize", MenuAction::minimize, "", false},
               MenuItem{"_Maximize", MenuAction::maximize, "", false},
               MenuItem{"_Close Window", MenuAction::close_window, "<Control>w", true},
           }},
      Menu{"_Help", {MenuItem{about_label, MenuAction::about, "", false}}},
  };
  return model;
}

}  // namespace orvessa
