/*
 * Opens one file dialog through the API chosen at compile time and turns its outcome into an
 * optional local path. Both branches define the same names, so run_file_dialog calls start_dialog
 * whichever was built. That call does not wait for the user: a heap-allocated DialogCall carries
 * `done` to GTK's callback, which takes ownership of it, passes the outcome to report and frees it
 * on return.
 */
#include "app/src/shell/file_dialog.h"

#include <gtk/gtk.h>

#include <memory>
#include <utility>

#include "app/src/platform/linux/glib_owned.h"

namespace palomerine::app::shell {
namespace {

using platform::GCharPtr;
using platform::GErrorPtr;
using GFilePtr = platform::GRef<GFile>;

// A null `file` stands for no choice, and g_file_get_path gives null for a file without a local
// path; `done` still runs in both cases, with an empty optional.
void report(const FileDialogDone& done, GFile* file) {
  std::optional<std::filesystem::path> path;
  if (file) {
    GCharPtr local(g_file_get_path(file));
    if (local) path = std::filesystem::path(local.get());
  }
  if (done) done(std::move(path));
}

#if GTK_CHECK_VERSION(4, 10, 0)

struct DialogCall {
  FileDialogKind kind;
  FileDialogDone done;
};

void on_dialog_finished(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  GtkFileDialog* dialog = GTK_FILE_DIALOG(source);
  GError* raw_error = nullptr;
  // The finish call must match the call that opened the dialog, which is why DialogCall keeps
  // `kind`.
  GFilePtr file(call->kind == FileDialogKind::OpenFile
                    ? gtk_file_dialog_open_finish(dialog, result, &raw_error)
                    : gtk_file_dialog_select_folder_finish(dialog, result, &raw_error));
  GErrorPtr error(raw_error);  // cancelling is an error too; either way no path
  report(call->done, error ? nullptr : file.get());
}

void start_dialog(GtkWindow* parent, FileDialogKind kind, const std::string& title, FileDialogDone done) {
  GtkFileDialog* dialog = gtk_file_dialog_new();
  gtk_file_dialog_set_title(dialog, title.c_str());
  auto* call = new DialogCall{kind, std::move(done)};
  if (kind == FileDialogKind::OpenFile) {
    gtk_file_dialog_open(dialog, parent, nullptr, on_dialog_finished, call);
  } else {
    gtk_file_dialog_select_folder(dialog, parent, nullptr, on_dialog_finished, call);
  }
  // The running dialog holds itself until it completes.
  g_object_unref(dialog);
}

#else  // GTK before 4.10: the native file chooser, same titles and results.

struct DialogCall {
  GtkFileChooserNative* chooser;  // owns a reference until the response
  FileDialogDone done;
};

void on_chooser_response(GtkNativeDialog* native, int response, gpointer data) {
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  // A response other than accept, such as cancel, leaves `file` null. The choice is read before
  // the chooser is destroyed below.
  GFilePtr file(response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native)) : nullptr);
  // Matches the handler by its data pointer; `call` is freed on return, so no later response may
  // arrive with it.
  g_signal_handlers_disconnect_by_data(native, data);
  gtk_native_dialog_destroy(native);
  report(call->done, file.get());
  g_object_unref(call->chooser);
}

void start_dialog(GtkWindow* parent, FileDialogKind kind, const std::string& title, FileDialogDone done) {
  const GtkFileChooserAction action =
      kind == FileDialogKind::OpenFile ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent, action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  auto* call = new DialogCall{chooser, std::move(done)};
  g_signal_connect(chooser, "response", G_CALLBACK(on_chooser_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

#endif

}  // namespace

void run_file_dialog(GtkWindow* parent, FileDialogKind kind, const std::string& title, FileDialogDone done) {
  start_dialog(parent, kind, title, std::move(done));
}

}  // namespace palomerine::app::shell
