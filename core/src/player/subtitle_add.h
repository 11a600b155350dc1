// subtitle_add.h: "player-subtitle-add" (a subtitle file from an http(s)
// address or a finished download) and the addition of a subtitle file the
// page uploaded ("subtitle-file"), for either player (player_face.h). They
// queue "sub-add" (after "sub-remove" for a track to replace) and return at
// once; a file mpv cannot read is reported by the player's runner. Main
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/src/result.h"

namespace palomerine::core::downloads {
struct DownloadsShared;
}

namespace palomerine::core::player {

class PlayerFace;

// Logs "add subtitle url=..." (where the player logs its subtitles), queues
// "sub-remove" with `replace` when given,
// then "sub-add", the address, "select", `title`, `language`. An address that
// is neither http(s) nor a finished download's file fails with
// "only http(s) urls and downloads play", one whose proxy the players may not
// take with the proxy's refusal (load_plan.h, player_address), and nothing is
// queued.
base::Failure player_subtitle_add(PlayerFace& player, const std::string& url, const std::string& title,
                                  const std::string& language, std::optional<std::uint64_t> replace,
                                  const downloads::DownloadsShared& downloads);

// Logs "add subtitle file=..." (as above) and queues "sub-add", the path,
// "select", `title`; the path is shown and passed as text, invalid UTF-8
// replaced.
void player_add_subtitle_file(PlayerFace& player, const std::filesystem::path& path, const std::string& title);

}  // namespace palomerine::core::player
