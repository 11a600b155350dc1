// player_dialog.cpp: choosing the external player's executable.
#include "app/src/services/player_dialog.h"

#include "app/src/shell/shell_commands.h"
#include "app/src/shell/main_slots.h"
#include "core/src/external/external_players.h"

namespace palomerine::app::services {

shell::FileDialogDone on_external_player_chosen(std::shared_ptr<core::external::ExternalPlayers> players) {
  return [players = std::move(players)](std::optional<std::filesystem::path> chosen) {
    if (!players) return;
    // Set before the list is built below, so the page sees the new choice.
    if (chosen) core::external::set_player_path(*players, *chosen);
    // Without a current shell the list is not sent, but a chosen path has still been set.
    if (std::shared_ptr<shell::Shell> shell = shell::current_shell()) {
      shell::send_event_now(shell, core::external::list_external_players(*players));
    }
  };
}

}  // namespace palomerine::app::services
