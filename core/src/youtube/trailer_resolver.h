// trailer_resolver.h: "youtube-resolve": a video id of the site turned into an
// address the embedded player plays, on a "youtube" thread of its own per
// request, answered with one "youtube-resolved" event. Master playlists that
// one EDL address plays better are remembered in the player's TrailerCache,
// which the load handler reads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/src/bridge/event_sink.h"
#include "core/src/player/player_records.h"
#include "core/src/youtube/trailer_site.h"

namespace palomerine::core::player {
class Player;
}

namespace palomerine::core::youtube {

// The cache holds at most this many entries; the next insert empties it first.
inline constexpr std::size_t kTrailerCacheEntries = 64;

// Exactly 11 bytes of A-Z, a-z, 0-9, "-" and "_".
bool is_video_id(std::string_view id);

// Remembers `url` -> `play_address`, emptying a full cache first.
void remember_trailer(player::TrailerCache& cache, const std::string& url, const std::string& play_address);

// The thread's body: checks the id, tries the profiles in order, fills the
// cache and sends exactly one "youtube-resolved" to `sink`. Blocks on the
// network up to the site's time-out per request.
void resolve_trailer(const std::string& id, const std::string& request, player::TrailerCache& cache,
                     const bridge::EventSink& sink, const TrailerSite& site);

// Starts the "youtube" thread for one request with the player's cache and
// sink, against trailer_site(). Main thread; returns at once. When the thread
// cannot start, that is logged and no answer follows.
void player_resolve_trailer(player::Player& player, const std::string& request, const std::string& id);

}  // namespace palomerine::core::youtube
