#pragma once
// The page's alert and confirm in the shell's own dialog rather than WebKit's in-view one: the
// text can be selected and copied (an exported key is carried to another device that way), and
// the dialog carries the application's name as its title. Prompts and leave-page questions stay
// WebKit's.
#include <string>

#include <webkit2/webkit2.h>

namespace orvessa {

// `title` must outlive the view.
void show_script_dialogs_natively(WebKitWebView* view, const std::string& title);

}  // namespace orvessa
