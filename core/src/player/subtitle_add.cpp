// subtitle_add.cpp: external subtitle tracks.
#include "core/src/player/subtitle_add.h"

#include "base/src/log.h"
#include "base/src/number_text.h"
#include "base/src/path_text.h"
#include "core/src/player/load_plan.h"
#include "core/src/player/player_face.h"

namespace palomerine::core::player {

base::Failure player_subtitle_add(PlayerFace& player, const std::string& url, const std::string& title,
                                  const std::string& language, std::optional<std::uint64_t> replace,
                                  const downloads::DownloadsShared& downloads) {
  // Resolved before anything is logged or queued, so a refused address leaves the track named by
  // `replace` in place.
  base::Result<std::string, std::string> address = player_address(url, downloads);
  if (!address.has_value()) return std::move(address).error();
  if (player.kind().logs_subtitles) {
    LOG_INFO(player.kind().operations_log_target, "add subtitle url=" + address.value());
  }
  // The test is for presence, not for a nonzero id, so a `replace` of 0 is sent too.
  if (replace) player.send(PlayerCommand::Command{{"sub-remove", base::integer_text(*replace)}});
  // The arguments are positional: an empty title must still be passed, or mpv would take the
  // language for the title. The move comes last because the log line above reads the address.
  player.send(PlayerCommand::Command{{"sub-add", std::move(address).value(), "select", title, language}});
  return {};
}

void player_add_subtitle_file(PlayerFace& player, const std::filesystem::path& path, const std::string& title) {
  std::string text = base::path_text(path);
  if (player.kind().logs_subtitles) LOG_INFO(player.kind().operations_log_target, "add subtitle file=" + text);
  // Without a language the list simply ends at the title, as mpv lets trailing arguments be left
  // out.
  player.send(PlayerCommand::Command{{"sub-add", std::move(text), "select", title}});
}

}  // namespace palomerine::core::player
