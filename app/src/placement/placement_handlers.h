// placement_handlers.h: when the window's placement is saved: 500 ms after
// the last change of its default size or maximized state (a burst of
// changes writes once), and at once when the window is asked to close.
// Main thread only.
#pragma once

#include <filesystem>

typedef struct _GtkWindow GtkWindow;

namespace palomerine::app::placement {

// A save waits this long for the size to settle.
constexpr unsigned kPlacementSaveDelayMs = 500;

// Connects "notify::default-width", "notify::default-height" and
// "notify::maximized" to the delayed save, sharing one pending save, then
// "close-request": save at once (a save still pending is dropped: it would
// write the same). Connect it before the shell's own close handler.
void connect_placement_handlers(GtkWindow* window, const std::filesystem::path& data_dir);

}  // namespace palomerine::app::placement
