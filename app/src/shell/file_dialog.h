// file_dialog.h: the two file dialogs the page can open (choose a program,
// choose a folder), over whichever file-dialog API this GTK offers. The
// dialog runs on its own; its result arrives later on the main thread. Main
// thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

typedef struct _GtkWindow GtkWindow;

namespace palomerine::app::shell {

enum class FileDialogKind { OpenFile, SelectFolder };

// The chosen file's local path; none when the dialog was cancelled, failed,
// or the choice has no local path.
using FileDialogDone = std::function<void(std::optional<std::filesystem::path>)>;

// Where the results of the page's two file dialogs go: the external
// players and the downloads manager. A result with no receiver is dropped.
struct FileDialogReceivers {
  FileDialogDone external_player;
  FileDialogDone download_folder;
};

// Opens a modal dialog over `parent` titled `title`; `done` is called exactly
// once, when it closes. The dialog keeps itself alive until then.
void run_file_dialog(GtkWindow* parent, FileDialogKind kind, const std::string& title, FileDialogDone done);

}  // namespace palomerine::app::shell
