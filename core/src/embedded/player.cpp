// player.cpp: creation and release of the embedded player.
#include "core/src/embedded/player.h"

#include <chrono>
#include <utility>

#include "base/src/log.h"
#include "base/src/proxy_environment.h"
#include "core/src/embedded/event_thread.h"
#include "core/src/embedded/player_startup.h"
#include "core/src/embedded/request_thread.h"
#include "core/src/embedded/subtitles/secondary_lines.h"
#include "core/src/embedded/sync_events.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/mpv/mpv_instance.h"
#include "core/src/player/player_log.h"
#include "core/src/player/players_proxy.h"
#include "core/src/player/watched_rows.h"
#include "thumbs/src/ffmpeg_search.h"

namespace palomerine::core::embedded {
namespace {

// libmpv's own messages of this level and worse reach our log.
constexpr char kMpvLogLevel[] = "warn";

// Sets one fixed property in this libmpv's form; a refusal is logged and skipped.
void set_fixed_property(const mpv::MpvApi& api, const mpv::MpvAssignment& property) {
  std::optional<mpv::MpvAssignment> assignment = mpv::compat_property(api.compat(), property.name, property.value);
  if (!assignment) {
    LOG_DEBUG(player::kPlayerLogTarget,
              "mpv " + property.name + "=" + property.value + ": not in this libmpv, skipped");
    return;
  }
  if (base::Failure failure = mpv::mpv_set_property(api, assignment->name, assignment->value)) {
    LOG_WARN(player::kPlayerLogTarget, "mpv " + property.name + "=" + property.value + ": " + *failure);
  }
}

// Under a refused http_proxy FFmpeg is told a proxy that fails, set after
// the user's mpv.conf, which could name another. Start-up has put the same
// one in the environment, which FFmpeg reads where mpv names none; a player
// that cannot be told it anyway does not start, so that no address from the
// network ever reaches a player with no proxy it fails through.
base::Failure tell_failing_proxy(const mpv::MpvApi& api, std::string_view option) {
  const std::optional<std::string> refusal = player::players_proxy_refusal();
  if (!refusal) return {};
  if (base::Failure failure = mpv::mpv_set_property(api, option, base::kFailingProxy)) {
    return "mpv " + std::string(option) + "=" + std::string(base::kFailingProxy) + ": " + *failure + " (needed because " +
           *refusal + ")";
  }
  return {};
}

base::Failure observe_all(const mpv::MpvApi& api) {
  for (const player::WatchedProperty& row : player::watched_properties()) {
    const std::string_view name =
        row.id == player::kSecondaryTextReplyId ? secondary_text_property(api.compat()) : row.name;
    if (base::Failure failure = observe_property(api, name, row.kind, row.id)) return failure;
  }
  return {};
}

struct PlayerThreads {
  base::JoinHandle events_thread;
  base::JoinHandle requests_thread;
  RequestSender requests;
};

// Starts "mpv-events", then "mpv-requests" with a new request channel. When
// one cannot start, nothing is left running.
base::Result<PlayerThreads, std::string> start_threads(EventThreadStart event_start) {
  const mpv::SharedMpvApi api = event_start.api;
  const std::shared_ptr<std::atomic<bool>> stop = event_start.stop;
  bridge::EventSink sink = event_start.sink;
  base::Result<base::JoinHandle, std::string> events =
      base::spawn_thread("mpv-events", [start = std::move(event_start)]() mutable {
        run_mpv_events_thread(std::move(start));
      });
  if (!events.has_value()) return base::unexpected(std::move(events).error());

  auto [sender, receiver] = new_request_channel();
  RequestThreadStart request_start{std::move(receiver), api, std::move(sink), &sync_property_event};
  base::Result<base::JoinHandle, std::string> requests =
      base::spawn_thread("mpv-requests", [start = std::move(request_start)]() mutable {
        run_mpv_requests(std::move(start));
      });
  if (!requests.has_value()) {
    // Stop the event thread the way the release does.
    stop->store(true);
    api->fn().wakeup(api->handle());
    events.value().join();
    return base::unexpected(std::move(requests).error());
  }
  return PlayerThreads{std::move(events).value(), std::move(requests).value(), std::move(sender)};
}

}  // namespace

base::Result<std::unique_ptr<Player>, std::string> Player::create(PlayerInputs inputs) {
  base::Result<mpv::SharedMpvApi, std::string> started = mpv::start_mpv(inputs.library_path, inputs.options);
  if (!started.has_value()) return base::unexpected(std::move(started).error());
  const mpv::SharedMpvApi api = std::move(started).value();

  for (const mpv::MpvAssignment& property : inputs.fixed_properties) set_fixed_property(*api, property);
  if (base::Failure failure = tell_failing_proxy(*api, player::kProxyOption)) {
    return base::unexpected(std::move(*failure));
  }
  if (base::Failure failure =
          mpv::mpv_check(api->fn().error_string, api->fn().request_log_messages(api->handle(), kMpvLogLevel))) {
    return base::unexpected(std::move(*failure));
  }
  if (base::Failure failure = observe_all(*api)) return base::unexpected(std::move(*failure));

  if (auto dirs = ffmpeg_search_dirs(inputs.library_path)) thumbs::set_ffmpeg_search_dirs(std::move(*dirs));

  std::optional<std::string> mpv_version = read_string_property(*api, "mpv-version");
  std::optional<std::string> ffmpeg_version = read_string_property(*api, "ffmpeg-version");
  LOG_INFO(player::kPlayerLogTarget, mpv_started_text(mpv_version, ffmpeg_version));
  LOG_DEBUG(player::kPlayerLogTarget, "mpv offers " + mpv::compat_summary(api->compat()));

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto settings = std::make_shared<player::PlayerSettings>();
  const bool ac3_encoder = has_ac3_encoder(*api);
  std::string default_sub_font = read_string_property(*api, "sub-font").value_or("");
  auto subtitle_scale = std::make_shared<player::SubtitleScale>();
  auto subtitle_index = std::make_shared<SubtitleIndexState>();
  auto subtitle_fallbacks = std::make_shared<SubtitleFallbacks>();

  base::Result<PlayerThreads, std::string> threads =
      start_threads({api, inputs.sink, stop, settings, subtitle_scale, subtitle_index, std::move(inputs.shader_path),
                     std::chrono::steady_clock::now(), subtitle_fallbacks});
  if (!threads.has_value()) return base::unexpected(std::move(threads).error());

  std::unique_ptr<Player> player(new Player());
  player->demuxer_default = inputs.demuxer_default;
  player->requests = std::move(threads.value().requests);
  player->default_sub_font = std::move(default_sub_font);
  player->mpv_version = std::move(mpv_version);
  player->ffmpeg_version = std::move(ffmpeg_version);
  player->api = api;
  player->stop = std::move(stop);
  player->settings = std::move(settings);
  player->subtitle_scale = std::move(subtitle_scale);
  player->subtitle_index = std::move(subtitle_index);
  player->trailers = std::make_shared<player::TrailerCache>();
  player->subtitle_fallbacks = std::move(subtitle_fallbacks);
  player->sink = std::move(inputs.sink);
  player->seek_preview.sink = player->sink;
  player->events_thread = std::move(threads.value().events_thread);
  player->requests_thread = std::move(threads.value().requests_thread);
  player->ac3_encoder = ac3_encoder;
  return player;
}

Player::~Player() {
  close_seek_preview(seek_preview);
  // Every request queued so far still runs: the request thread drains the
  // closed channel before it ends.
  requests.reset();
  requests_thread.join();
  if (stop) stop->store(true);
  if (api) api->fn().wakeup(api->handle());
  events_thread.join();
  api.reset();
}

std::pair<std::optional<std::string>, std::optional<std::string>> clone_library_versions(const Player& player) {
  return {player.mpv_version, player.ffmpeg_version};
}

void request_channel_send(Player& player, PlayerRequest request) {
  if (player.requests) (void)player.requests->send(std::move(request));
}

}  // namespace palomerine::core::embedded
