// trailer_resolver.h: "youtube-resolve": a video id of the site turned into an
// address the embedded player plays, on a "youtube" thread of its own per
// request (at most kMaxTrailerResolves at once), answered with one
// "youtube-resolved" event. Master playlists that
// one EDL address plays better are remembered in the player's TrailerCache,
// which the load handler reads.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/src/bridge/event_sink.h"
#include "core/src/player/player_records.h"
#include "core/src/youtube/trailer_site.h"

namespace palomerine::core::embedded {
class Player;
}

namespace palomerine::core::youtube {

// The cache holds at most this many entries; the next insert empties it first.
inline constexpr std::size_t kTrailerCacheEntries = 64;
// Resolves running at once. Each holds a thread and may buffer an answer of
// up to 16 MiB; a page asks for a row of trailers at a time, not more.
inline constexpr std::size_t kMaxTrailerResolves = 6;

// Exactly 11 bytes of A-Z, a-z, 0-9, "-" and "_".
bool is_video_id(std::string_view id);

// Remembers `url` -> `play_address`, emptying a full cache first.
void remember_trailer(player::TrailerCache& cache, const std::string& url, const std::string& play_address);

// One resolve on the caller's thread, outside the count of running ones:
// checks the id, tries the profiles in order, fills the cache and sends
// exactly one "youtube-resolved" to `sink`. Blocks on the network up to the
// site's time-out per request. A "youtube" thread takes the same steps, but
// gives up its place among the running resolves before its answer goes.
void resolve_trailer(const std::string& id, const std::string& request, player::TrailerCache& cache,
                     const bridge::EventSink& sink, const TrailerSite& site);

// Starts the "youtube" thread for one request. While kMaxTrailerResolves
// run, the request is answered at once, on the caller's thread, as one that
// resolved nothing ("url" null). When the thread cannot start, that is
// logged and no answer follows. Returns at once.
void start_trailer_resolve(std::string request, std::string id, std::shared_ptr<player::TrailerCache> cache,
                           bridge::EventSink sink, TrailerSite site);

// start_trailer_resolve with the player's cache and sink, against
// trailer_site(). Main thread.
void player_resolve_trailer(embedded::Player& player, const std::string& request, const std::string& id);

}  // namespace palomerine::core::youtube
