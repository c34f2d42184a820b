#pragma once
// Native dialogs on GTK 3: GtkFileChooserNative for choosing files or folders and a file to save
// to, GtkMessageDialog for message, ask and confirm. Every dialog is modal to the calling
// window and answers through its callback once the user has closed it; nothing blocks the loop.
#include <functional>
#include <string_view>

#include <gtk/gtk.h>

#include "window_shell/shell_services.h"

namespace orvessa {

class GtkDialogs final : public DialogService {
 public:
  // Finds the window a dialog belongs to by label; null leaves the dialog without a parent.
  using ParentLookup = std::function<GtkWindow*(std::string_view window_label)>;

  explicit GtkDialogs(ParentLookup parent_for);

  void open(std::string_view window_label, const OpenDialogOptions& options, PathsDone done) override;
  void save(std::string_view window_label, const SaveDialogOptions& options, PathDone done) override;
  void message(std::string_view window_label, const MessageDialogOptions& options, ChoiceDone done) override;

 private:
  ParentLookup parent_for_;
};

}  // namespace orvessa
