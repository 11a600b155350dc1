// services_start.h: the services that live beside the window, started once
// at start-up in their fixed order, stopped by the close path. Start-up
// makes the player with make_player (on a thread of its own,
// player_start.h); once it is in its slot and the video area is hooked up to
// it, start-up calls start_background_services; the record goes to the
// dispatcher from the start. Main thread only, but make_player.
#pragma once

#include <chrono>

#include "app/src/platform/linux/app_paths.h"
#include "app/src/shell/file_dialog.h"
#include "app/src/services/player_start.h"
#include "app/src/services/services.h"

namespace palomerine::app::services {

// The embedded player with the shell's option list, the first libmpv found
// and the player sink. Without libmpv, or when the player cannot start, the
// message the program ends with (status 1). Any thread.
PlayerMade make_player(const platform::AppPaths& paths);

// After the player is in its slot: the services of the table in
// services_start.cpp, in its order. A service that cannot start logs why and
// leaves its handle null, unless its failure is fatal (service_table.h).
void start_background_services(Services& services, const platform::AppPaths& paths);

// Who takes the chosen executable and the chosen download folder.
shell::FileDialogReceivers dialog_receivers(const Services& services);

// A new page starts: whatever the old one was playing stops.
void stop_playing(const Services& services);

// The close path's part, once the render context is gone: the services stop
// in the reverse of their start order, the player last (its release waits
// for its threads, then the seek previews' openings are waited for). Each
// gets what is left until `deadline`; one that has not ended by then is
// logged and left behind. Safe to call twice.
void stop_services(Services& services, std::chrono::steady_clock::time_point deadline);

}  // namespace palomerine::app::services
