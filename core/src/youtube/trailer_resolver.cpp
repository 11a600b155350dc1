// trailer_resolver.cpp: the resolve thread, the profile loop and the cache.
#include "core/src/youtube/trailer_resolver.h"

#include <atomic>
#include <mutex>

#include "base/src/char_class.h"
#include "base/src/http_client.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "core/src/embedded/player.h"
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

// Resolve threads running, in the whole process.
std::atomic<std::size_t>& resolves_running() {
  static std::atomic<std::size_t> running{0};
  return running;
}

// Takes a place among the running resolves; false when all are taken.
bool take_resolve_place() {
  std::atomic<std::size_t>& running = resolves_running();
  std::size_t now = running.load();
  do {
    if (now >= kMaxTrailerResolves) return false;
  } while (!running.compare_exchange_weak(now, now + 1));
  return true;
}

// Checks the id, tries the profiles in order and fills the cache.
bridge::Outbound::YoutubeResolved trailer_answer(const std::string& id, const std::string& request,
                                                 player::TrailerCache& cache, const TrailerSite& site) {
  std::optional<ResolvedTrailer> trailer;
  if (is_video_id(id)) trailer = try_profiles(id, site);
  if (trailer && trailer->play_address) remember_trailer(cache, trailer->url, *trailer->play_address);
  bridge::Outbound::YoutubeResolved answer{request, std::nullopt, std::nullopt};
  if (trailer) {
    answer.url = std::move(trailer->url);
    answer.original_language = std::move(trailer->language);
  }
  return answer;
}

}  // namespace

bool is_video_id(std::string_view id) {
  if (id.size() != 11) return false;
  for (const char c : id) {
    if (!base::is_ascii_alnum(c) && c != '-' && c != '_') return false;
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
  sink(bridge::Outbound{trailer_answer(id, request, cache, site)});
}

void start_trailer_resolve(std::string request, std::string id, std::shared_ptr<player::TrailerCache> cache,
                           bridge::EventSink sink, TrailerSite site) {
  if (!take_resolve_place()) {
    sink(bridge::Outbound{bridge::Outbound::YoutubeResolved{std::move(request), std::nullopt, std::nullopt}});
    return;
  }
  // The thread keeps its own references: it answers even if the player goes.
  // Its place is free once the network is done with, before the answer goes.
  auto started = base::spawn_thread("youtube", [id = std::move(id), request = std::move(request),
                                                cache = std::move(cache), sink = std::move(sink),
                                                site = std::move(site)] {
    auto answer = trailer_answer(id, request, *cache, site);
    --resolves_running();
    sink(bridge::Outbound{std::move(answer)});
  });
  if (started.has_value()) return;
  --resolves_running();
  LOG_WARN(player::kPlayerLogTarget, "youtube: " + started.error());
}

void player_resolve_trailer(embedded::Player& player, const std::string& request, const std::string& id) {
  start_trailer_resolve(request, id, player.trailers, player.sink, trailer_site());
}

}  // namespace palomerine::core::youtube
