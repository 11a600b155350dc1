// trailer_request.h: one client profile asked for a video's play address: the
// request to the site's player endpoint, the reading of its answer and, for a
// profile that wants one, the master playlist. Runs on a "youtube" thread; the
// functions hold no state of their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/src/json_value.h"
#include "base/src/result.h"
#include "core/src/youtube/trailer_site.h"

namespace palomerine::base {
struct HttpClient;
}

namespace palomerine::core::youtube {

inline constexpr std::string_view kYoutubeLogTarget = "palomerine_desktop_core::youtube";

struct ResolvedTrailer {
  std::string url;                          // given to the page
  std::optional<std::string> language;      // of the default audio track
  std::optional<std::string> play_address;  // loaded in the url's place
};

// The player request's body: compact JSON, every object's members in
// ascending byte order of their keys; "visitorData" in "client" when given.
std::string player_request_body(const ClientProfile& profile, std::string_view id,
                                 const std::optional<std::string>& visitor_data);

// "<origin>/youtubei/v1/player?" then "key=<key>&" for a profile that uses
// the key, then "prettyPrint=false".
std::string player_endpoint(const TrailerSite& site, const ClientProfile& profile);

// The "url" of the first element of `list` that is an object with a string
// "url"; none when `list` is no array or has no such element.
std::optional<std::string> find_url_field(const base::JsonValue& list);

// What one answer of the player endpoint yields for `profile`, or none (its
// status is not "OK", or it holds no usable address). The play address is
// left to the caller.
struct PlayerAnswer {
  bool playable = false;
  std::optional<std::string> visitor_data;  // when not playable: for the retry
  std::optional<ResolvedTrailer> trailer;
  std::optional<std::string> default_audio_id;
};
PlayerAnswer read_player_answer(const base::JsonValue& answer, const ClientProfile& profile);

// One profile, at most two requests (one retry with the visitor data an
// answer offers), then the master playlist for a profile that wants it.
// Failure: the HTTP client's text, "HTTP status <code> <phrase>" for a 4xx or
// 5xx answer, or the JSON reader's text. None: the profile yields nothing.
base::Result<std::optional<ResolvedTrailer>, std::string> fetch_player_response(base::HttpClient& http,
                                                                                const TrailerSite& site,
                                                                                const ClientProfile& profile,
                                                                                std::string_view id);

}  // namespace palomerine::core::youtube
