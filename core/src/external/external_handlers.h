// external_handlers.h: the page's player requests with "external": true,
// carried out by the running external player. They check what the embedded
// player's twins check, with the same texts; with no external player they
// succeed and do nothing. Main thread (the dispatcher).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/src/result.h"
#include "core/src/bridge/records_playback.h"

namespace palomerine::core::downloads {
struct DownloadsShared;
}

namespace palomerine::core::external {

struct ExternalPlayers;

// Builds the load plan (its failure is returned), logs
// "external load url=... options=..." and sends the load's commands.
base::Failure external_load(ExternalPlayers& players, const bridge::LoadOptions& options,
                            const downloads::DownloadsShared& downloads);
void external_stop(ExternalPlayers& players);
void external_unqueue(ExternalPlayers& players);
// The set pairs of the embedded player, each assigned; a bad track choice
// fails and nothing is set.
base::Failure external_set(ExternalPlayers& players, const bridge::PlayerChanges& changes);
// "seek", the seconds in their shortest form ("12.345", "90"), "absolute".
void external_seek(ExternalPlayers& players, double position_ms);
// "sub-remove" of `replace` when given, then "sub-add" of an http(s) address
// or a finished download's file; anything else fails with
// "only http(s) urls and downloads play".
base::Failure external_add_subtitle(ExternalPlayers& players, const std::string& url, const std::string& title,
                                    const std::string& language, std::optional<std::uint64_t> replace,
                                    const downloads::DownloadsShared& downloads);
// "sub-add" of a stored subtitle file (its path as text, invalid UTF-8
// replaced), selected, titled `name`.
void external_add_subtitle_file(ExternalPlayers& players, const std::filesystem::path& path, const std::string& name);
void external_sync(ExternalPlayers& players);
// The statistics overlay's commands, as for the embedded player; a page that
// does not exist fails with "no such stats page" and the stored page stays.
base::Failure external_stats_overlay(ExternalPlayers& players, const std::optional<std::string>& page);

}  // namespace palomerine::core::external
