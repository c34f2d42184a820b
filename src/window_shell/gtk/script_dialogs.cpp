/*
 * Replaces WebKit's alert and confirm with a GtkMessageDialog and answers the page asynchronously.
 * on_script_dialog builds the dialog and a heap PendingScriptDialog holding references to the
 * request and the view. on_response records the choice and destroys the dialog. on_destroy runs
 * however the dialog goes: it writes a confirm's answer, closes the request and frees everything.
 */
#include "window_shell/gtk/script_dialogs.h"

#include <memory>

#include <gtk/gtk.h>

namespace orvessa {
namespace {

// One page dialog on screen. Holds the request and its view until the dialog is gone, however it
// goes (answered, or destroyed with its window at quit), so the page is answered exactly once.
struct PendingScriptDialog {
  WebKitScriptDialog* request;
  WebKitWebView* view;
  // Stays false unless OK is pressed, so closing the dialog any other way, or destroying it with
  // its window, answers a confirm with Cancel.
  bool confirmed = false;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  static_cast<PendingScriptDialog*>(data)->confirmed = response == GTK_RESPONSE_OK;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void on_destroy(GtkWidget* dialog, gpointer data) {
  // Disconnecting first keeps any other handler from reaching the record freed at the end of this
  // function.
  g_signal_handlers_disconnect_by_data(dialog, data);
  std::unique_ptr<PendingScriptDialog> pending(static_cast<PendingScriptDialog*>(data));
  // Only a confirm carries an answer; an alert is simply closed.
  if (webkit_script_dialog_get_dialog_type(pending->request) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(pending->request, pending->confirmed ? TRUE : FALSE);
  // Closing lets the page's call return; the unrefs then drop the references taken in
  // on_script_dialog.
  webkit_script_dialog_close(pending->request);
  webkit_script_dialog_unref(pending->request);
  g_object_unref(pending->view);
}

// The message dialog's text labels, made selectable; GtkDialog keeps the first focus off them.
void make_text_selectable(GtkMessageDialog* dialog) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_message_dialog_get_message_area(dialog)));
  for (GList* child = children; child != nullptr; child = child->next)
    if (GTK_IS_LABEL(child->data)) gtk_label_set_selectable(GTK_LABEL(child->data), TRUE);
  g_list_free(children);
}

GtkWindow* window_of(WebKitWebView* view) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  // Null when the view is not yet in a window; the dialog then has no parent.
  return gtk_widget_is_toplevel(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* request, gpointer data) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  // FALSE leaves prompts and leave-page questions to WebKit's own handling.
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const auto* title = static_cast<const std::string*>(data);

  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  // The message goes through "%s" so percent signs in the page's text are shown as written, not
  // read as format directives.
  GtkWidget* dialog = gtk_message_dialog_new(window_of(view), flags, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                                             webkit_script_dialog_get_message(request));
  gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  make_text_selectable(GTK_MESSAGE_DIALOG(dialog));
  if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  auto* pending = new PendingScriptDialog{webkit_script_dialog_ref(request), WEBKIT_WEB_VIEW(g_object_ref(view))};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), pending);
  gtk_widget_show(dialog);
  return TRUE;  // answered once the dialog is gone
}

}  // namespace

void show_script_dialogs_natively(WebKitWebView* view, const std::string& title) {
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), const_cast<std::string*>(&title));
}

}  // namespace orvessa
