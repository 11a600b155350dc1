// serve_player.cpp: the player requests. A request that carries "external"
// goes to the player it names, the embedded one or the external players'
// record, and the same operation serves either. Without the player it names
// a request is dropped without a word, except where a function says
// otherwise.
#include <utility>

#include "app/src/main/both_players_calls.h"
#include "app/src/main/dispatch_answers.h"
#include "app/src/main/serve.h"
#include "base/src/utf8.h"
#include "core/src/bridge/subtitle_store.h"

namespace palomerine::app {
namespace {

using core::bridge::Outbound;
using core::embedded::Player;
using core::player::PlayerFace;

// A stored subtitle file's title, and its name in a failure, are this much of its name.
constexpr std::size_t kSubtitleTitleChars = 200;

}  // namespace

void serve(const Call& call, Inbound::PlayerLoad& request) {
  if (PlayerFace* player = player_for(call, request.external)) {
    report_failure(call, core::player::player_load(*player, request.options, downloads_shared_of(call)));
  }
}

void serve(const Call& call, Inbound::PlayerStop& request) {
  if (PlayerFace* player = player_for(call, request.external)) core::player::player_stop(*player);
}

void serve(const Call& call, Inbound::PlayerUnqueue& request) {
  if (PlayerFace* player = player_for(call, request.external)) core::player::player_unqueue(*player);
}

void serve(const Call& call, Inbound::PlayerSet& request) {
  if (PlayerFace* player = player_for(call, request.external)) {
    report_failure(call, core::player::player_set(*player, request.changes));
  }
}

void serve(const Call& call, Inbound::PlayerSeek& request) {
  if (PlayerFace* player = player_for(call, request.external)) core::player::player_seek(*player, request.position_ms);
}

void serve(const Call& call, Inbound::PlayerSubtitleAdd& request) {
  if (PlayerFace* player = player_for(call, request.external)) {
    report_failure(call, core::player::player_subtitle_add(*player, request.url, request.title, request.language,
                                                           request.replace, downloads_shared_of(call)));
  }
}

void serve(const Call& call, Inbound::PlayerStyle& request) {
  if (Player* player = player_of(call))
    report_failure(call, core::embedded::apply_subtitle_style(*player, request.style));
}

void serve(const Call& call, Inbound::PlayerStatsOverlay& request) {
  if (PlayerFace* player = player_for(call, request.external)) {
    report_failure(call, core::player::player_stats_overlay(*player, request.page));
  }
}

void serve(const Call& call, Inbound::PlayerSubtitleLines& request) {
  if (Player* player = player_of(call))
    report_failure(call, core::embedded::player_subtitle_lines(*player, request.track));
}

// Without a player the page learns at once that no index is coming.
void serve(const Call& call, Inbound::PlayerSubtitleIndex&) {
  if (Player* player = player_of(call)) return core::embedded::player_subtitle_index(*player);
  answer(call, Outbound::PlayerSubtitleIndex{std::nullopt});
}

// The player reads its state again. For the embedded player the shell's Sync
// command also answers "fullscreen", with or without a player.
void serve(const Call& call, Inbound::PlayerSync& request) {
  if (PlayerFace* player = player_for(call, request.external)) core::player::player_sync(*player);
  if (!request.external) post(call, shell::ShellCommand::Sync{});
}

void serve(const Call& call, Inbound::PlayerSettings& request) {
  if (Player* player = player_of(call)) core::embedded::apply_player_settings(*player, request.settings);
}

void serve(const Call& call, Inbound::PlayerKey& request) {
  if (Player* player = player_of(call)) report_failure(call, core::embedded::player_key(*player, request.key));
}

void serve(const Call& call, Inbound::AudioDevices&) {
  if (Player* player = player_of(call)) {
    core::embedded::request_channel_send(*player, core::embedded::PlayerRequest::AudioDevices{});
  }
}

// The file is stored even when no player takes it. The title is the page's
// own data and goes to the player as the page sent it. A failure is a
// message, bound for the log as well as the page: its name is cut from the
// redacted name, since a cut in an address could hide what shows that it
// holds a secret.
void serve(const Call& call, Inbound::SubtitleFile& request) {
  if (!call.context.paths) return;
  auto stored = core::bridge::store_subtitle_file(call.context.paths->subtitles_dir, request.name, request.data);
  if (!stored.has_value()) {
    report_error(call.context.post, "subtitle file " + redacted_first_chars(request.name, kSubtitleTitleChars) + ": " +
                                        stored.error());
    return;
  }
  if (PlayerFace* player = player_for(call, request.external)) {
    const std::string title(base::utf8_first_chars(request.name, kSubtitleTitleChars));
    core::player::player_add_subtitle_file(*player, stored.value(), title);
  }
}

}  // namespace palomerine::app
