// load_plan.h: `LoadPlan`, what a "player-load" asks of a player: the address
// (checked: only http(s) addresses and finished downloads play, and no
// address whose proxy the players may not take), the mpv
// per-file options for the page's wishes, the request-header option and the
// flag; and the commands that carry it out. Both players build the same
// plan. Pure functions apart from the downloads
// snapshot's lock; main thread (the handlers), any thread in tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.h"
#include "base/src/http_headers.h"
#include "core/src/bridge/records_playback.h"
#include "core/src/player/player_command.h"

namespace palomerine::core::downloads {
struct DownloadsShared;
}

namespace palomerine::core::player {

// The answer to an address that is neither http(s) nor a finished download.
inline constexpr std::string_view kNotPlayable = "only http(s) urls and downloads play";

struct LoadPlan {
  std::string url;                   // what mpv opens
  std::vector<std::string> options;  // "name=value", without the headers
  // "http-header-fields=%<length>%<fields>"; none without headers. Kept apart
  // so that the log line of a load, which shows `options`, never holds it.
  std::optional<std::string> header_fields;
  std::string flag;  // "append" or "replace"

  bool operator==(const LoadPlan&) const = default;
};

// The address to hand a player for `url`: an absolute http or https URL (the
// scheme in any case) as the page wrote it with its scheme in lower case,
// since mpv knows its protocols only so (the parser's form when the text has
// tabs or line breaks, which the parser drops); else `url` itself when it is
// the path of a finished download's video or subtitle file; else none.
std::optional<std::string> playable_address(std::string_view url, const downloads::DownloadsShared& downloads);

// playable_address, as a player is to open it: the address, else
// kNotPlayable, or the refusal of the proxy the players would take to it
// (player_proxy_failure).
base::Result<std::string, std::string> player_address(std::string_view url,
                                                      const downloads::DownloadsShared& downloads);

// The plan, or the first failure: player_address's, "<code> is not a language"
// (audio languages before subtitle languages, both whatever the mode) or
// "header <name> is not allowed" (names in byte order).
base::Result<LoadPlan, std::string> build_load_plan(const bridge::LoadOptions& options,
                                                    const downloads::DownloadsShared& downloads);

// ["playlist-clear"] first for "append"; then the load of url and flag with
// the options, the header option last, joined by "," ("" for none).
std::vector<PlayerCommand> build_load_requests(const LoadPlan& plan);

// "url=<url> options=<options joined by ",">", what the log shows of a load:
// the request headers stay out.
std::string load_log_text(const LoadPlan& plan);

// An HTTP token: the byte source's check serves the load plan too.
using base::is_header_token;

// `ms` / 1000 with exactly three decimals, rounded to the nearest thousandth
// of the double's exact value, a tie going to the even digit ("90.500",
// "0.062" for 62.5). NaN and the infinities keep their usual texts.
std::string seconds_text(double ms);

}  // namespace palomerine::core::player
