/*
 * Implements the dialog service with GTK: file open and save through native file choosers, and
 * messages through a message dialog. Each dialog is modal and parented to the window that
 * parent_for_ returns for the label. Each call shows its dialog and returns at once. The done
 * callback moves onto the heap in a pending struct passed to the "response" signal. The handler
 * takes that struct back, reads the choice, releases the dialog and only then calls done. A
 * cancelled chooser gives no value; a message gives true only for OK or Yes.
 */
#include "window_shell/gtk/dialogs.h"

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

namespace orvessa {
namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<DialogFileFilter>& filters) {
  for (const DialogFileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      // For example, extensions {"png", "jpg"} give the patterns "*.png" and "*.jpg" in one named
      // filter.
      gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // the chooser takes the floating reference
  }
}

bool is_folder(const std::string& path) {
  std::error_code error;
  // The error_code overload returns false instead of throwing when the path is missing or cannot
  // be read.
  return std::filesystem::is_directory(path, error);
}

// A folder opens the chooser there; a file preselects it (open) or names the file (save).
void apply_default_path(GtkFileChooser* chooser, const std::optional<std::string>& path, bool saving) {
  if (!path || path->empty()) {
    // Without a folder GTK opens on "Recent", where a typed folder path is not taken as the
    // choice; the home folder is the neutral start.
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
    return;
  }
  if (is_folder(*path)) {
    gtk_file_chooser_set_current_folder(chooser, path->c_str());
    return;
  }
  // For example, "/home/a/notes.txt": saving opens /home/a with the name notes.txt, while opening
  // preselects that file.
  const std::filesystem::path file(*path);
  if (saving) {
    // The parent folder is used only when it exists; otherwise the chooser keeps its start folder
    // and only the name is set.
    if (file.has_parent_path() && is_folder(file.parent_path().string())) {
      gtk_file_chooser_set_current_folder(chooser, file.parent_path().c_str());
    }
    gtk_file_chooser_set_current_name(chooser, file.filename().c_str());
  } else {
    gtk_file_chooser_set_filename(chooser, path->c_str());
  }
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = names; item != nullptr; item = item->next) {
    auto* name = static_cast<char*>(item->data);
    // Each name is freed as soon as it is copied, then the list itself goes with g_slist_free.
    if (name != nullptr) paths.emplace_back(name);
    g_free(name);
  }
  g_slist_free(names);
  return paths;
}

struct OpenPending {
  DialogService::PathsDone done;
};

struct SavePending {
  DialogService::PathDone done;
};

struct MessagePending {
  DialogService::ChoiceDone done;
};

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // The unique_ptr takes the pending struct back, so it is freed after done has run.
  std::unique_ptr<OpenPending> pending(static_cast<OpenPending*>(data));
  std::optional<std::vector<std::string>> paths;
  if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
  g_object_unref(dialog);  // the emission holds its own reference until the handler returns
  // done gets nullopt for cancel, close or any other non-accept response.
  pending->done(std::move(paths));
}

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<SavePending> pending(static_cast<SavePending*>(data));
  std::optional<std::string> path;
  if (response == GTK_RESPONSE_ACCEPT) {
    auto paths = chosen_paths(GTK_FILE_CHOOSER(dialog));
    // Only the first chosen path is kept.
    if (!paths.empty()) path = std::move(paths.front());
  }
  g_object_unref(dialog);
  pending->done(std::move(path));
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessagePending> pending(static_cast<MessagePending*>(data));
  // Cancel, No or closing the dialog all give any other response code, and so false.
  const bool chosen = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  pending->done(chosen);
}

GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning: return GTK_MESSAGE_WARNING;
    case MessageKind::error: return GTK_MESSAGE_ERROR;
    // Info, and any value outside the cases, falls through to an info message.
    case MessageKind::info: break;
  }
  return GTK_MESSAGE_INFO;
}

}  // namespace

GtkDialogs::GtkDialogs(ParentLookup parent_for) : parent_for_(std::move(parent_for)) {}

void GtkDialogs::open(std::string_view window_label, const OpenDialogOptions& options, PathsDone done) {
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = options.title.value_or(options.directory ? "Select Folder" : "Open File");
  // Without a parent lookup the dialog gets no transient parent.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent_for_ ? parent_for_(window_label) : nullptr, action,
                                  options.directory ? "_Select" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple ? TRUE : FALSE);
  // Local only, so every choice has a local file name for chosen_paths to read.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  apply_default_path(chooser, options.default_path, false);
  add_filters(chooser, options.filters);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_open_response), new OpenPending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkDialogs::save(std::string_view window_label, const SaveDialogOptions& options, PathDone done) {
  const std::string title = options.title.value_or("Save File");
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(title.c_str(), parent_for_ ? parent_for_(window_label) : nullptr,
                                  GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK asks before an existing file is replaced, so done sees a path only after that is
  // confirmed.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  apply_default_path(chooser, options.default_path, true);
  add_filters(chooser, options.filters);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  g_signal_connect(dialog, "response", G_CALLBACK(on_save_response), new SavePending{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkDialogs::message(std::string_view window_label, const MessageDialogOptions& options, ChoiceDone done) {
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent_for_ ? parent_for_(window_label) : nullptr, flags, message_type(options.kind),
                             GTK_BUTTONS_NONE, "%s", options.message.c_str());
  if (options.title) gtk_window_set_title(GTK_WINDOW(dialog), options.title->c_str());
  // GTK_BUTTONS_NONE above means only the buttons added here exist; in each pair the affirmative
  // button is added last.
  switch (options.buttons) {
    case MessageButtons::ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
      break;
    case MessageButtons::yes_no:
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.value_or("_No").c_str(), GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.value_or("_Yes").c_str(), GTK_RESPONSE_YES);
      break;
    case MessageButtons::ok_cancel:
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.value_or("_Cancel").c_str(), GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.value_or("_OK").c_str(), GTK_RESPONSE_OK);
      break;
  }
  // The pending struct is freed in on_message_response, which also destroys the dialog before
  // calling done.
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), new MessagePending{std::move(done)});
  gtk_widget_show(dialog);
}

}  // namespace orvessa
