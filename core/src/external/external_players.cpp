// external_players.cpp: the external players' record, finding mpv, starting
// and closing it.
#include "core/src/external/external_players.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/src/log.h"
#include "base/src/proxy_environment.h"
#include "base/src/thread.h"
#include "base/src/utf8.h"
#include "core/src/external/child_process.h"
#include "core/src/external/external_log.h"
#include "core/src/external/socket_path.h"
#include "core/src/player/players_proxy.h"

namespace palomerine::core::external {
namespace {

// Runs at most one current mpv: finds its executable, starts it with a control socket and gives it
// a thread of its own, which takes commands through a channel. Closing a player sets its closing
// flag, asks it to quit and moves its handle from `current` to `closed`, where it waits until its
// thread is joined. A start first clears away a current player whose thread has ended, while the
// app's stop and the record's destructor wait for the closed ones. `current` is locked before
// `players` or `closed`.
bool path_exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// stat follows links, so a link to a regular file counts, while a folder named "mpv" or a dangling
// link does not.
bool names_regular_file(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Keeps the order of PATH, so the first match wins later. "/usr/bin::bin:/opt/x" gives
// "/usr/bin/mpv" and "/opt/x/mpv": the empty entry and the relative "bin" are skipped.
std::vector<std::filesystem::path> path_candidates() {
  std::vector<std::filesystem::path> candidates;
  const char* path = std::getenv("PATH");
  if (!path) return candidates;
  std::string_view rest(path);
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    if (!entry.empty() && entry.front() == '/') candidates.push_back(std::filesystem::path(entry) / kMpvPlayerId);
    // The last entry has no colon. The break must come before the next line, where npos + 1 wraps
    // to 0: nothing would be removed and the loop would not end.
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return candidates;
}

// A start that failed: the warning and the page's "external-ended", through
// the record's own sink (no player's sink exists yet).
void fail_start(const ExternalPlayers& players, std::string text) {
  // Logged first, because the next line moves the text away.
  LOG_WARN(kExternalLogTarget, "external player " + std::string(kMpvPlayerId) + ": " + text);
  bridge::send_to_sink(players.sink, bridge::Outbound::ExternalEnded{std::move(text)});
}

// Events of one started player, until it is closed.
bridge::EventSink forward_unless_closing(std::shared_ptr<std::atomic<bool>> closing, bridge::EventSink sink) {
  // The flag is read again for each event, so setting it once in close_current silences a sink the
  // player's thread already holds.
  return [closing = std::move(closing), sink = std::move(sink)](bridge::Outbound event) {
    if (!closing->load()) bridge::send_to_sink(sink, std::move(event));
  };
}

// Asks the current player to quit and keeps its handle until its thread has
// ended: a stop must still be able to wait for it.
void close_current(ExternalPlayers& players, std::optional<CurrentPlayer>& current) {
  if (!current) return;
  // Set before the quit, so that what mpv reports while it shuts down, its end included, does not
  // reach the page as news of the next player.
  current->closing->store(true);
  current->handle->quit();
  std::lock_guard lock(players.closed.mutex);
  std::vector<std::unique_ptr<ExternalPlayer>>& closed = players.closed.value;
  // Those whose threads have finished are past their last step.
  std::erase_if(closed, [](const std::unique_ptr<ExternalPlayer>& player) {
    // Only players whose thread reports itself finished are joined here, so closing does not wait
    // for an mpv that is still quitting.
    if (player->is_running()) return false;
    player->wait_ended();
    return true;
  });
  // The handle is moved out before the reset; resetting first would destroy it, and its thread
  // could no longer be waited for.
  closed.push_back(std::move(current->handle));
  current.reset();
}

// Starts mpv and its thread; the handle for `current`, or the failure text.
base::Result<CurrentPlayer, std::string> launch(ExternalPlayers& players, const std::filesystem::path& executable) {
  // Makes the socket folder, the child, the channel and the thread in that order; a step that
  // fails after the folder exists removes the socket again before it returns the text.
  auto closing = std::make_shared<std::atomic<bool>>(false);
  bridge::EventSink sink = forward_unless_closing(closing, players.sink);
  auto made = player_socket_folder(players.socket_base);
  if (!made.has_value()) return base::unexpected(std::move(made).error());
  SocketFolder folder = std::move(made).value();
  std::string socket_path = next_socket_path(folder.path);
  // No file is named on the command line, so "--idle=yes" keeps mpv from exiting before a load
  // arrives over the socket, and "--force-window=yes" shows its window meanwhile.
  std::vector<std::string> args{"--idle=yes", "--force-window=yes", "--keep-open=no",
                                "--input-ipc-server=" + socket_path};
  // A value we refuse reaches no reader in mpv: its environment holds the
  // failing proxy start-up put there, which its scripts and the programs they
  // start read too, and FFmpeg is told it over the user's mpv.conf. An mpv
  // that does not know the option does not start.
  if (player::players_proxy_refusal()) {
    args.push_back("--" + std::string(player::kProxyOption) + "=" + std::string(base::kFailingProxy));
  }
  auto child = ChildProcess::spawn(executable.string(), args);
  if (!child.has_value()) {
    remove_player_socket(socket_path, folder);
    return base::unexpected("could not start " + executable.string() + ": " + child.error());
  }
  // Kept apart because `child` is moved into the session below, while the path for a thread that
  // could not start still needs the id.
  const pid_t pid = child.value().pid();
  LOG_INFO(kExternalMpvLogTarget, "external mpv started program=" + executable.string() + " pid=" + std::to_string(pid));
  auto [sender, receiver] = base::make_channel<ExternalRequest>();
  // True before the thread exists, so a player just launched already counts as running and a
  // second open does not start another mpv.
  auto running = std::make_shared<std::atomic<bool>>(true);
  auto end = std::make_shared<SessionEnd>(players.session_times.quit_wait);
  // The session takes copies of the sender and of the shared flags; the handle gets the originals,
  // so both sides see the same `running` and `end`.
  ExternalMpvSession session{sender, std::move(receiver), std::move(child).value(), socket_path, folder,
                             std::move(sink), running, end, players.session_times};
  auto thread = base::spawn_thread("external-mpv", [session = std::move(session)]() mutable {
    external_mpv_thread_main(std::move(session));
  });
  if (!thread.has_value()) {
    // Nothing would ever control or reap this mpv.
    kill_and_reap(pid);
    remove_player_socket(socket_path, folder);
    return base::unexpected(std::move(thread).error());
  }
  return CurrentPlayer{
      std::make_unique<ExternalMpvHandle>(std::move(sender), std::move(running), std::move(end), std::move(thread).value()),
      std::move(closing)};
}

}  // namespace

void ExternalMpvHandle::send(player::PlayerCommand command) { (void)sender_.send(ExternalRequest(std::move(command))); }

void ExternalMpvHandle::stats_overlay(std::optional<std::string> page) {
  (void)sender_.send(ExternalRequest{ExternalRequest::StatsOverlay{std::move(page)}});
}

// The command is queued before the end is requested, so mpv is asked to leave by itself before its
// thread starts counting on the end.
void ExternalMpvHandle::quit() {
  send(player::PlayerCommand::Command{{"quit"}});
  end_->request();
}

ExternalPlayers::ExternalPlayers(std::filesystem::path players_file, bridge::EventSink sink)
    : players_file(std::move(players_file)), sink(std::move(sink)) {
  // `this->` matters: the plain name is the parameter, already moved from.
  players.value = read_players_file(this->players_file);
}

ExternalPlayers::~ExternalPlayers() {
  // Moves a running player into `closed`, so the loop below covers it too. It locks `closed`
  // itself, which is why the lock is taken only afterwards.
  close_external_player(*this);
  const std::lock_guard lock(closed.mutex);
  for (const std::unique_ptr<ExternalPlayer>& player : closed.value) player->wait_ended();
}

void ExternalPlayers::send(player::PlayerCommand command) {
  std::lock_guard lock(current.mutex);
  if (current.value) current.value->handle->send(std::move(command));
}

base::Failure ExternalPlayers::stats_overlay(const std::optional<std::string>& page) {
  std::lock_guard lock(current.mutex);
  if (current.value) current.value->handle->stats_overlay(page);
  return {};
}

std::optional<std::filesystem::path> find_player_executable(ExternalPlayers& players) {
  // Copied out under the lock, so the file checks below run without holding it.
  std::optional<std::filesystem::path> stored;
  {
    std::lock_guard lock(players.players.mutex);
    const auto found = players.players.value.find(std::string(kMpvPlayerId));
    if (found != players.players.value.end()) stored = found->second;
  }
  // A stored path whose file has gone is passed over, not erased: the search goes on in PATH, and
  // the choice works again if the file returns.
  if (stored && names_regular_file(*stored)) return stored;
  for (std::filesystem::path& candidate : path_candidates()) {
    if (names_regular_file(candidate)) return std::move(candidate);
  }
  return std::nullopt;
}

bridge::Outbound list_external_players(ExternalPlayers& players) {
  bridge::Outbound::ExternalPlayers event;
  if (path_exists(players.sandbox_marker)) return event;
  std::optional<std::string> path;
  if (std::optional<std::filesystem::path> executable = find_player_executable(players)) {
    path = base::to_valid_utf8(executable->string());
  }
  event.players.push_back({std::string(kMpvPlayerId), std::move(path)});
  return event;
}

void set_player_path(ExternalPlayers& players, const std::filesystem::path& executable) {
  LOG_INFO(kExternalLogTarget, "external player " + std::string(kMpvPlayerId) + " program=" + executable.string());
  // Held through the save, so the file is written from the map as this choice left it.
  std::lock_guard lock(players.players.mutex);
  players.players.value[std::string(kMpvPlayerId)] = executable.string();
  if (base::Failure failure = write_players_file(players.players_file, players.players.value)) {
    LOG_WARN(kExternalLogTarget, "could not save " + players.players_file.string() + ": " + *failure);
  }
}

void start_external_mpv(ExternalPlayers& players, const std::optional<std::string>& title) {
  std::lock_guard lock(players.current.mutex);
  std::optional<CurrentPlayer>& current = players.current.value;
  // A player whose thread has ended stays in `current` until the next open or close. close_current
  // then retires it, and does nothing when there is none; if the launch fails, `current` stays
  // empty.
  if (!current || !current->handle->is_running()) {
    close_current(players, current);
    if (path_exists(players.sandbox_marker)) return fail_start(players, "this copy of the app can't start other programs");
    std::optional<std::filesystem::path> executable = find_player_executable(players);
    if (!executable) {
      return fail_start(players, std::string(kMpvPlayerId) +
                                     " was not found. Choose where it is installed in Settings, under Playback.");
    }
    auto launched = launch(players, *executable);
    if (!launched.has_value()) return fail_start(players, std::move(launched).error());
    current = std::move(launched).value();
  }
  // Also reached when mpv was already running, so opening again with a title renames the existing
  // window's media instead of starting a second player.
  if (title) current->handle->send(player::PlayerCommand::Set{"force-media-title", *title});
}

void close_external_player(ExternalPlayers& players) {
  std::lock_guard lock(players.current.mutex);
  close_current(players, players.current.value);
}

bool stop_external_players(ExternalPlayers& players, std::chrono::milliseconds timeout) {
  // Taken before the close, so time spent there counts against the timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  close_external_player(players);
  std::vector<std::unique_ptr<ExternalPlayer>> closed;
  {
    std::lock_guard lock(players.closed.mutex);
    // Taken out of the record so that its lock is not held during the waits.
    closed.swap(players.closed.value);
  }
  // The players share one deadline: with 3000 ms in all, if the first takes 2000, the second gets
  // 1000. Those that ended are dropped from the list.
  std::erase_if(closed, [&](const std::unique_ptr<ExternalPlayer>& player) {
    return player->wait_ended_for(base::time_left(deadline));
  });
  if (closed.empty()) return true;
  std::lock_guard lock(players.closed.mutex);
  // Those still running go back into the record; dropping their handles would leave their threads
  // with nobody to wait for them.
  std::move(closed.begin(), closed.end(), std::back_inserter(players.closed.value));
  return false;
}

}  // namespace palomerine::core::external
