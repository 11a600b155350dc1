// player_dialog.cpp: choosing the external player's executable.
#include "app/src/shell/player_dialog.h"

#include "app/src/shell/event_script.h"
#include "app/src/shell/main_slots.h"
#include "core/src/external/external_players.h"

namespace palomerine::app::shell {

// The callback shares ownership of `players`, keeping them alive until the dialog answers. Without
// a chosen path the stored one stays, yet the list is still sent. The shell is looked up only
// then, as it may be gone.
FileDialogDone on_external_player_chosen(std::shared_ptr<core::external::ExternalPlayers> players) {
  return [players = std::move(players)](std::optional<std::filesystem::path> chosen) {
    if (!players) return;
    if (chosen) core::external::set_player_path(*players, *chosen);
    if (std::shared_ptr<Shell> shell = current_shell()) {
      send_event_now(shell, core::external::list_external_players(*players));
    }
  };
}

}  // namespace palomerine::app::shell
