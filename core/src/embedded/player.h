// player.h: `Player`, the embedded video player: one libmpv instance inside
// the process, set up for a page-driven player (no key bindings, no on-screen
// controller, no window of its own), with its two threads: "mpv-events",
// which reads libmpv's events and reports to the page, and "mpv-requests",
// which runs the page's requests in order.
//
// The app's services make the one player at start-up, on the "player-start"
// thread once the window's first frame is drawn (on the main thread when that
// thread cannot start), and hand it to the main thread, which keeps it and
// releases it on the close path; a failure to make it is fatal. The record's
// fields are grouped by who reaches them: the main thread alone, the main
// thread and a named thread (each through a shared record of its own, with
// the guard it needs), and the handles of the player's own threads. The
// page's player requests reach it through its face (player_face.h).
// README.md beside this file maps the folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/src/result.h"
#include "base/src/thread.h"
#include "core/src/bridge/event_sink.h"
#include "core/src/embedded/player_request.h"
#include "core/src/embedded/seek_preview.h"
#include "core/src/embedded/subtitles/subtitle_fallback.h"
#include "core/src/embedded/subtitles/subtitle_index_state.h"
#include "core/src/mpv/mpv_assignment.h"
#include "core/src/player/player_face.h"
#include "core/src/player/player_records.h"

namespace palomerine::core::mpv {
class MpvApi;
}

namespace palomerine::core::embedded {

struct PlayerInputs {
  std::string library_path;                         // the libmpv file
  std::vector<mpv::MpvAssignment> options;          // set before libmpv is initialized
  std::vector<mpv::MpvAssignment> fixed_properties; // set after it is initialized
  std::optional<std::uint64_t> demuxer_default;     // default demuxer cache in bytes
  std::string shader_path;                          // the upscaling shader file
  bridge::EventSink sink;                           // where the player's events go
};

class Player final : public player::PlayerFace {
 public:
  // Loads libmpv, creates and initializes the instance with the options, sets
  // the fixed properties (each in this libmpv's form), asks for its warnings,
  // watches the properties of its table, reads the versions, logs
  // "mpv started version=... ffmpeg=..." and starts both threads. Refused
  // options and fixed properties are logged and skipped. The error is the
  // loader's text, "mpv_create failed", "... contains a NUL byte", libmpv's
  // text for a failed step, or the thread facility's. Once, on the thread
  // that makes the player; the record goes to the main thread after.
  static base::Result<std::unique_ptr<Player>, std::string> create(PlayerInputs inputs);

  // The release: closes the request channel and waits until every request
  // queued before has run, then stops "mpv-events" (waking libmpv so that no
  // wait runs out first) and waits for it, then lets go of libmpv (the last
  // holder destroys the instance). Main thread.
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Main thread only: the dispatcher's handlers and the release. No lock.
  std::optional<std::uint64_t> demuxer_default;  // default demuxer cache in bytes
  std::optional<RequestSender> requests;         // present until the release
  std::string default_sub_font;                  // "sub-font" at creation; "" when unreadable
  std::optional<std::string> mpv_version;
  std::optional<std::string> ffmpeg_version;
  bool ac3_encoder = false;  // libmpv can encode AC-3
  bridge::EventSink sink;    // the threads hold copies of their own
  // Property name to the last value set: decides only the log level of the
  // page's property assignments.
  std::map<std::string, std::string> remembered;
  // The stats page last shown; the lock orders overlay requests.
  player::Guarded<std::optional<std::string>> stats_page;
  // Property name to the value the style handler last sent.
  std::map<std::string, std::string> style_sent;
  // The thumbnail handle of the video the page previews; closed by the stop
  // handler and by the release.
  SeekPreview seek_preview;

  // Shared with the player's threads, each record guarded on its own (no
  // code holds two of these locks at once).
  // libmpv's entry points and handle, also held by "mpv-events" and
  // "mpv-requests"; libmpv itself makes the calls safe, no lock here.
  std::shared_ptr<const mpv::MpvApi> api;
  // Set by the release to end "mpv-events"; atomic.
  std::shared_ptr<std::atomic<bool>> stop;
  // Written by the settings handler, read by "mpv-events"; its own mutex and atomics.
  std::shared_ptr<player::PlayerSettings> settings;
  // Written by the style handler and "mpv-events"; its own mutex.
  std::shared_ptr<player::SubtitleScale> subtitle_scale;
  // Written by the load and the lines requests, "mpv-events" and the
  // "subtitle-index" threads; its own mutex.
  std::shared_ptr<SubtitleIndexState> subtitle_index;
  // Read by the load handler, written by the "youtube" threads; its own mutex.
  std::shared_ptr<player::TrailerCache> trailers;
  // Written by the load handler, taken by "mpv-events" once the file loads;
  // its own mutex.
  std::shared_ptr<SubtitleFallbacks> subtitle_fallbacks;

  // The player's threads, joined by the release.
  base::JoinHandle events_thread;    // "mpv-events"
  base::JoinHandle requests_thread;  // "mpv-requests"

  // The face (embedded_face.cpp). Commands go to "mpv-requests".
  const player::PlayerKind& kind() const override;
  void send(player::PlayerCommand command) override;
  // Decides at once by what its libmpv offers; the stats page's lock, held
  // while the commands are queued, keeps two requests' commands in order.
  base::Failure stats_overlay(const std::optional<std::string>& page) override;
  // Logs "set <name>=<value>" first (set_player_property).
  void set_property(std::string name, std::string value) override;
  // On a libmpv without "subs-fallback*", the modes "always" and "forced"
  // load without those options; the event thread chooses the track once the
  // file has loaded (subtitles/subtitle_fallback.h).
  void fit_load(const bridge::LoadOptions& options, player::LoadPlan& plan) override;
  // A resolved trailer plays from the address the resolver made for it; the
  // page's address and headers are recorded for the subtitle index unless
  // the file is appended; a deferred subtitle mode is noted for the file.
  void record_load(const bridge::LoadOptions& options, player::LoadPlan& plan) override;
  // Closes the seek preview of the video.
  void on_stop() override;

 private:
  Player() = default;
};

// Copies of the mpv and FFmpeg version texts read at creation, in that order.
std::pair<std::optional<std::string>, std::optional<std::string>> clone_library_versions(const Player& player);

// Queues `request` for "mpv-requests" without waiting. Dropped without a word
// once the release has begun or the thread has ended. Main thread.
void request_channel_send(Player& player, PlayerRequest request);

}  // namespace palomerine::core::embedded
