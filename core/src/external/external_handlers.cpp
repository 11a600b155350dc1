// external_handlers.cpp: the external player's request handlers.
#include "core/src/external/external_handlers.h"

#include <mutex>

#include "base/src/log.h"
#include "base/src/number_text.h"
#include "base/src/path_text.h"
#include "core/src/external/external_log.h"
#include "core/src/external/external_players.h"
#include "core/src/player/control_handlers.h"
#include "core/src/player/load_plan.h"
#include "core/src/player/stats_overlay.h"

namespace palomerine::core::external {
namespace {

// Runs `use` on the current player, if there is one. A player whose thread
// has ended still takes the messages, which are then dropped.
template <class F>
void with_player(ExternalPlayers& players, F&& use) {
  // The lock is held while `use` runs, so one request's messages all go to the same player and
  // current cannot be replaced between them.
  std::lock_guard lock(players.current.mutex);
  if (players.current.value) use(*players.current.value->handle);
}

}  // namespace

// The plan is built before the player is looked up, so bad options fail even when no player runs.
// An empty Failure means success.
base::Failure external_load(ExternalPlayers& players, const bridge::LoadOptions& options,
                            const downloads::DownloadsShared& downloads) {
  base::Result<player::LoadPlan, std::string> plan = player::build_load_plan(options, downloads);
  if (!plan.has_value()) return std::move(plan).error();
  LOG_INFO(kExternalLogTarget, "external load " + player::load_log_text(plan.value()));
  with_player(players, [&](ExternalPlayer& external) {
    for (player::PlayerCommand& command : player::build_load_requests(plan.value())) external.send(std::move(command));
  });
  return {};
}

void external_stop(ExternalPlayers& players) {
  with_player(players, [](ExternalPlayer& external) { external.send(player::PlayerCommand::Command{{"stop"}}); });
}

// mpv's "playlist-clear" keeps the file that is playing and drops the others, so playback goes on,
// unlike external_stop.
void external_unqueue(ExternalPlayers& players) {
  with_player(players, [](ExternalPlayer& external) { external.send(player::PlayerCommand::Command{{"playlist-clear"}}); });
}

base::Failure external_set(ExternalPlayers& players, const bridge::PlayerChanges& changes) {
  auto pairs = player::build_set_pairs(changes);
  // All pairs are built before the first is sent; a failure here therefore leaves the player's
  // settings as they were, not half changed.
  if (!pairs.has_value()) return std::move(pairs).error();
  with_player(players, [&](ExternalPlayer& external) {
    for (auto& [name, value] : pairs.value()) external.send(player::PlayerCommand::Set{std::move(name), std::move(value)});
  });
  return {};
}

void external_seek(ExternalPlayers& players, double position_ms) {
  with_player(players, [&](ExternalPlayer& external) {
    // Milliseconds become the seconds mpv expects: 12345 gives "12.345". "absolute" counts from
    // the start of the file, not from the current position.
    external.send(player::PlayerCommand::Command{{"seek", base::plain_number_text(position_ms / 1000.0), "absolute"}});
  });
}

base::Failure external_add_subtitle(ExternalPlayers& players, const std::string& url, const std::string& title,
                                    const std::string& language, std::optional<std::uint64_t> replace,
                                    const downloads::DownloadsShared& downloads) {
  // Resolved before anything is sent, so an address that can't play leaves the subtitle named by
  // `replace` in place.
  std::optional<std::string> address = player::playable_address(url, downloads);
  if (!address) return std::string(player::kNotPlayable);
  with_player(players, [&](ExternalPlayer& external) {
    // The old track goes first; "select" in the next command then makes the new one the shown
    // subtitle.
    if (replace) external.send(player::PlayerCommand::Command{{"sub-remove", base::integer_text(*replace)}});
    external.send(player::PlayerCommand::Command{{"sub-add", *address, "select", title, language}});
  });
  return {};
}

void external_add_subtitle_file(ExternalPlayers& players, const std::filesystem::path& path, const std::string& name) {
  with_player(players, [&](ExternalPlayer& external) {
    // No playable_address check here: the path is a local file's, sent as it is. No language is
    // given, so the title is the last argument.
    external.send(player::PlayerCommand::Command{{"sub-add", base::path_text(path), "select", name}});
  });
}

void external_sync(ExternalPlayers& players) {
  with_player(players, [](ExternalPlayer& external) { external.send(player::PlayerCommand::Sync{}); });
}

base::Failure external_stats_overlay(ExternalPlayers& players, const std::optional<std::string>& page) {
  // Held to the end, so the page the commands are worked out from is still the stored one when it
  // is replaced below. with_player takes `current` inside this lock; code that needs both must
  // keep that order.
  std::lock_guard stats_lock(players.stats_page.mutex);
  auto commands = player::stats_overlay_commands(players.stats_page.value, page);
  if (!commands.has_value()) return std::move(commands).error();
  with_player(players, [&](ExternalPlayer& external) {
    for (std::vector<std::string>& command : commands.value()) {
      external.send(player::PlayerCommand::Command{std::move(command)});
    }
  });
  // Reached only when the commands could be built, and also when no player was there to take them.
  players.stats_page.value = page;
  return {};
}

}  // namespace palomerine::core::external
