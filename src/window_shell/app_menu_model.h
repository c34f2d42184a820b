#pragma once
// The shell's default application menu as plain data; the platform layer renders it.
#include <string>
#include <vector>

namespace orvessa {

enum class MenuAction {
  about,
  quit,
  undo,
  redo,
  cut,
  copy,
  paste,
  select_all,
  toggle_fullscreen,
  minimize,
  maximize,
  close_window,
};

struct MenuItem {
  std::string label;  // with "_" before the mnemonic letter
  MenuAction action;
  std::string accelerator;  // GTK accelerator text, e.g. "<Control>q"; empty: none
  bool separator_before = false;
  bool operator==(const MenuItem&) const = default;
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
  bool operator==(const Menu&) const = default;
};

struct AboutInfo {
  std::string name;
  std::string version;  // e.g. "0.1.0"
  bool operator==(const AboutInfo&) const = default;
};

struct MenuModel {
  std::vector<Menu> menus;
  AboutInfo about;
};

// The product menu (About, Quit), then Edit, View, Window and Help. The product menu and the
// About item carry the product name; the About item shows the version.
MenuModel default_app_menu(const std::string& product_name, const std::string& version_text);

}  // namespace orvessa
