// player_dialog.h: the end of the dialog in which the user picks the mpv
// executable for the external player. Main thread only.
#pragma once

#include <memory>

#include "app/src/shell/file_dialog.h"

namespace palomerine::core::external {
struct ExternalPlayers;
}

namespace palomerine::app::services {

// The dialog's receiver: a chosen file becomes the player's executable (kept
// in players.json); whatever the outcome, cancelled included, the page gets
// the refreshed "external-players" list at once.
shell::FileDialogDone on_external_player_chosen(std::shared_ptr<core::external::ExternalPlayers> players);

}  // namespace palomerine::app::services
