// external_players.h: `ExternalPlayers`, the external players' record: the
// executables the user chose (players.json), the one external mpv started last,
// and the statistics page last asked of it. The app's services make one when
// they start, on the main thread once the embedded player is made, and stop it
// on the close path. The dispatcher's handlers, the answer of the dialog that
// chooses the executable and the stop of playback when a new page loads reach
// it through the services' record; to the dispatcher it shows the players' face
// (player_face.h): the page's requests with "external" true reach the running
// mpv through it. Everything here runs on the main thread, and the players'
// threads reach the record only through the `running` and `closing` flags and
// the per-player sink. The statistics overlay is each player's own: its
// thread keeps the page it shows, so a new player starts with none.
//
// Locks, when more than one is held: `current`, then `players`.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/src/bridge/event_sink.h"
#include "core/src/external/external_request.h"
#include "core/src/external/external_session.h"
#include "base/src/thread.h"
#include "core/src/external/players_file.h"
#include "core/src/external/session_end.h"
#include "core/src/player/player_face.h"
#include "core/src/player/player_records.h"

namespace palomerine::core::external {

// The one kind of external player.
inline constexpr std::string_view kMpvPlayerId = "mpv";

// A running external player. No operation reports a failure: messages for a
// player whose thread has ended are dropped.
class ExternalPlayer {
 public:
  virtual ~ExternalPlayer() = default;
  virtual void send(player::PlayerCommand command) = 0;
  // Asks the player to quit; one that has not quit within its wait is ended
  // (SIGTERM, then SIGKILL) and its socket removed. Does not wait.
  virtual void quit() = 0;
  virtual bool is_running() const = 0;
  // The statistics overlay to `page`, one that exists, or off (none), after
  // the commands sent before: the player's thread decides by what its mpv
  // offers and tells the page of a refusal.
  virtual void stats_overlay(std::optional<std::string> page) = 0;
  // After quit: blocks until the player's thread has ended, mpv with it and
  // its socket removed; the waits of quit bound this.
  virtual void wait_ended() = 0;
  // As wait_ended, for at most `timeout`: false when the thread still runs.
  virtual bool wait_ended_for(std::chrono::milliseconds timeout) = 0;
};

// The external mpv's handle: the channel to its "external-mpv" thread, the
// close it shares with that thread, and the thread itself (left to run on
// its own when the handle goes without wait_ended).
class ExternalMpvHandle final : public ExternalPlayer {
 public:
  // `running` and `end` are those of the thread's session.
  ExternalMpvHandle(ExternalSender sender, std::shared_ptr<std::atomic<bool>> running, std::shared_ptr<SessionEnd> end,
                    base::JoinHandle thread = {})
      : sender_(std::move(sender)), running_(std::move(running)), end_(std::move(end)), thread_(std::move(thread)) {}
  void send(player::PlayerCommand command) override;
  void quit() override;
  bool is_running() const override { return running_->load(); }
  void stats_overlay(std::optional<std::string> page) override;
  void wait_ended() override { thread_.join(); }
  bool wait_ended_for(std::chrono::milliseconds timeout) override { return thread_.join_for(timeout); }

 private:
  ExternalSender sender_;
  std::shared_ptr<std::atomic<bool>> running_;
  std::shared_ptr<SessionEnd> end_;
  base::JoinHandle thread_;
};

struct CurrentPlayer {
  std::unique_ptr<ExternalPlayer> handle;
  // Set when the player is closed: its sink then drops whatever it still says.
  std::shared_ptr<std::atomic<bool>> closing;
};

struct ExternalPlayers final : player::PlayerFace {
  // Reads players.json; no player runs yet. The services make one, once.
  ExternalPlayers(std::filesystem::path players_file, bridge::EventSink sink);
  // The last holder's release closes the running player and waits for
  // every closed one, however long their own waits take.
  ~ExternalPlayers();
  ExternalPlayers(const ExternalPlayers&) = delete;
  ExternalPlayers& operator=(const ExternalPlayers&) = delete;

  std::filesystem::path players_file;
  bridge::EventSink sink;
  player::Guarded<PlayersMap> players;
  player::Guarded<std::optional<CurrentPlayer>> current;
  // Players closed whose threads may still be ending their mpv; taken after
  // `current` when both are held.
  player::Guarded<std::vector<std::unique_ptr<ExternalPlayer>>> closed;

  // Inside a Flatpak sandbox this file exists and no program may be started.
  std::filesystem::path sandbox_marker = "/.flatpak-info";
  // When set, each player's socket goes into a fresh folder made here
  // instead of the runtime folder or TMPDIR.
  std::filesystem::path socket_base;
  SessionTimes session_times;

  // The face: commands and overlay requests go to the current player, the
  // last one started, as long as it is there (one whose thread has ended
  // drops them); with none, nothing is sent and nothing kept.
  const player::PlayerKind& kind() const override { return player::kExternalPlayer; }
  void send(player::PlayerCommand command) override;
  // Decided by the player's thread, even while its mpv still connects: it
  // refuses a page as the embedded player refuses it on the same mpv.
  base::Failure stats_overlay(const std::optional<std::string>& page) override;
};

// The mpv executable: the stored path when it names a regular file (links
// followed), else the first regular file "mpv" in an absolute folder of PATH.
// Empty and relative PATH entries are skipped: they would run whatever "mpv"
// lies in the folder the program was started from.
std::optional<std::filesystem::path> find_player_executable(ExternalPlayers& players);

// "external-players": one entry, "mpv" with the executable's path (invalid
// UTF-8 replaced) or null; none inside a sandbox.
bridge::Outbound list_external_players(ExternalPlayers& players);

// Logs the choice, stores `executable` under "mpv" and saves players.json; a
// failed save is logged ("could not save <file>: <why>") and the choice
// still holds for this run.
void set_player_path(ExternalPlayers& players, const std::filesystem::path& executable);

// "external-open" with player "mpv": starts mpv (unless one still runs) and
// sets its title when one is given. A failure is logged and reaches the page
// as "external-ended" with its text.
void start_external_mpv(ExternalPlayers& players, const std::optional<std::string>& title);

// "external-close" and a page load: the running player is asked to quit and
// nothing it says afterwards reaches the page. Does not wait: the player's
// own thread ends an mpv that does not quit in time (SIGTERM, then SIGKILL)
// and removes its socket.
void close_external_player(ExternalPlayers& players);

// The app's stop, on its close path: closes the running player as above and
// waits, at most `timeout` in all, until every player closed so far has
// ended, its mpv gone and its socket removed. False when one has not ended
// by then: its thread still ends its mpv after the quit and SIGTERM waits
// (`session_times`), and the record's release waits for it once more.
bool stop_external_players(ExternalPlayers& players, std::chrono::milliseconds timeout);

}  // namespace palomerine::core::external
