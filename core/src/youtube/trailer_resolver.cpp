// trailer_resolver.cpp: the resolve thread, the profile loop and the cache.
#include "core/src/youtube/trailer_resolver.h"

#include <mutex>

#include "base/src/http_client.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "core/src/player/player.h"
#include "core/src/player/player_log.h"
#include "core/src/youtube/trailer_request.h"

namespace palomerine::core::youtube {
namespace {

std::optional<ResolvedTrailer> try_profiles(const std::string& id, const TrailerSite& site) {
  base::HttpClientOptions options;
  options.trusted_pem = site.trusted_pem;
  options.timeout = site.timeout;
  auto http = base::make_http_client(std::move(options));
  if (!http.has_value()) {
    LOG_WARN(kYoutubeLogTarget, "youtube: " + http.error());
    return std::nullopt;
  }
  for (const ClientProfile& profile : client_profiles()) {
    auto result = fetch_player_response(*http.value(), site, profile, id);
    if (!result.has_value()) {
      LOG_WARN(kYoutubeLogTarget, "youtube " + std::string(profile.client_name) + ": " + result.error());
      continue;
    }
    if (result.value()) return std::move(result).value();
  }
  return std::nullopt;
}

}  // namespace

bool is_video_id(std::string_view id) {
  if (id.size() != 11) return false;
  for (const char c : id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                         c == '_';
    if (!allowed) return false;
  }
  return true;
}

void remember_trailer(player::TrailerCache& cache, const std::string& url, const std::string& play_address) {
  std::lock_guard lock(cache.mutex);
  if (cache.value.size() >= kTrailerCacheEntries) cache.value.clear();
  cache.value.insert_or_assign(url, play_address);
}

void resolve_trailer(const std::string& id, const std::string& request, player::TrailerCache& cache,
                     const bridge::EventSink& sink, const TrailerSite& site) {
  std::optional<ResolvedTrailer> trailer;
  if (is_video_id(id)) trailer = try_profiles(id, site);
  if (trailer && trailer->play_address) remember_trailer(cache, trailer->url, *trailer->play_address);
  bridge::Outbound::YoutubeResolved answer{request, std::nullopt, std::nullopt};
  if (trailer) {
    answer.url = std::move(trailer->url);
    answer.original_language = std::move(trailer->language);
  }
  sink(bridge::Outbound{std::move(answer)});
}

void player_resolve_trailer(player::Player& player, const std::string& request, const std::string& id) {
  // The thread keeps its own references: it answers even if the player goes.
  std::shared_ptr<player::TrailerCache> cache = player.trailers;
  bridge::EventSink sink = player.sink;
  auto started = base::spawn_thread("youtube", [id, request, cache, sink] {
    resolve_trailer(id, request, *cache, sink, trailer_site());
  });
  if (!started.has_value()) LOG_WARN(player::kPlayerLogTarget, "youtube: " + started.error());
}

}  // namespace palomerine::core::youtube
