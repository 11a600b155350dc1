// dialogs_gui_test.cpp: the page's two file dialogs open over the window with
// their titles and report the chosen path, or nothing when cancelled.
#include <gtest/gtest.h>

#include "app/src/shell/shell_commands.h"
#include "app/tests/shell_driver.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using shell::ShellCommand;
using testing::ShellFixture;

// The shown window titled `title`, or null.
GtkWindow* shown_window(const char* title) {
  GListModel* toplevels = gtk_window_get_toplevels();
  GtkWindow* found = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
    auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    const char* t = gtk_window_get_title(window);
    if (t && std::string(t) == title && gtk_widget_get_mapped(GTK_WIDGET(window))) found = window;
    g_object_unref(window);
  }
  return found;
}

// The dialog titled `title`, once it shows.
GtkWindow* find_dialog(const char* title) {
  GtkWindow* found = nullptr;
  testing::pump_until([&] { return (found = shown_window(title)) != nullptr; });
  return found;
}

struct Outcome {
  bool reported = false;
  std::optional<std::filesystem::path> path;
};

shell::FileDialogDone record(Outcome& outcome) {
  return [&outcome](std::optional<std::filesystem::path> path) {
    EXPECT_FALSE(outcome.reported) << "reported twice";
    outcome.reported = true;
    outcome.path = std::move(path);
  };
}

TEST(Dialogs, ThePlayerDialogReportsACancel) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  Outcome outcome;
  fixture.shell().dialog_receivers.external_player = record(outcome);
  shell::run_shell_command(fixture.shell_ref(), ShellCommand::ChooseExternalPlayer{});
  GtkWindow* dialog = find_dialog("Choose mpv");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(gtk_window_get_transient_for(dialog), fixture.window());
  EXPECT_TRUE(gtk_window_get_modal(dialog));
  gtk_window_close(dialog);
  ASSERT_TRUE(testing::pump_until([&] { return outcome.reported; }));
  EXPECT_EQ(outcome.path, std::nullopt);
}

TEST(Dialogs, TheFolderDialogReportsTheChosenFolder) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  Outcome outcome;
  fixture.shell().dialog_receivers.download_folder = record(outcome);
  shell::run_shell_command(fixture.shell_ref(), ShellCommand::ChooseDownloadFolder{});
  GtkWindow* dialog = find_dialog("Choose where downloads go");
  ASSERT_NE(dialog, nullptr);
  // Both APIs run GTK's own chooser here (no portal): pick a folder and accept.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  ASSERT_TRUE(GTK_IS_FILE_CHOOSER(dialog));
  GFile* folder = g_file_new_for_path(fixture.data_dir().c_str());
  ASSERT_TRUE(gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder, nullptr));
  g_object_unref(folder);
  testing::pump_for(300ms);
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  G_GNUC_END_IGNORE_DEPRECATIONS
  ASSERT_TRUE(testing::pump_until([&] { return outcome.reported; }));
  EXPECT_EQ(outcome.path, fixture.data_dir());
}

TEST(Dialogs, AResultWithNoReceiverIsDropped) {
  SKIP_WITHOUT_DISPLAY();
  ShellFixture fixture;
  ASSERT_TRUE(fixture.start());
  shell::run_shell_command(fixture.shell_ref(), ShellCommand::ChooseExternalPlayer{});
  GtkWindow* dialog = find_dialog("Choose mpv");
  ASSERT_NE(dialog, nullptr);
  gtk_window_close(dialog);
  EXPECT_TRUE(testing::pump_until([&] { return shown_window("Choose mpv") == nullptr; }, 20s));
}

}  // namespace
}  // namespace palomerine::app
