// Tests of closing an external mpv that has stopped answering: a stand-in
// (hostile_mpv.c) that takes its connections, answers the set-up and then
// neither answers nor ends on SIGTERM, or answers with a line that never
// ends. The page's close and the app's stop must still end it and remove its
// socket, the stop before it returns.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

#include "core/src/external/external_players.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::external {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 600; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What the players left in their socket folders' base.
std::size_t entries_in(const fs::path& folder) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().filename().string().starts_with("palomerine-");
  return count;
}

bool process_gone(pid_t pid) { return ::kill(pid, 0) != 0; }

// The players' record, its mpv a stand-in (hostile_mpv.c) in `mode` that
// appends its process id to "pids" and its notes to "notes" in `folder`.
std::shared_ptr<ExternalPlayers> hostile_players(const rig::TempDir& folder, const char* mode,
                                                 testing::TimedRecorder& page) {
  const fs::path sockets = folder.path() / "sockets";
  fs::create_directories(sockets);
  const fs::path mpv = folder.write("mpv", "#!/bin/sh\necho $$ >> '" + (folder.path() / "pids").string() +
                                               "'\nHOSTILE_MPV_MODE=" + mode + " HOSTILE_MPV_NOTES='" +
                                               (folder.path() / "notes").string() + "' exec '" PALOMERINE_HOSTILE_MPV
                                               "' \"$@\"\n");
  fs::permissions(mpv, fs::perms::owner_all);
  auto players = std::make_shared<ExternalPlayers>(folder.path() / "players.json", page.sink());
  players->sandbox_marker = folder.path() / "no-flatpak-info";
  players->socket_base = sockets;
  players->session_times.quit_wait = 300ms;
  players->session_times.term_wait = 300ms;
  set_player_path(*players, mpv);
  return players;
}

// The page closes a player that no longer answers: the close returns at
// once, and the player's own thread ends mpv, though the title's request
// never got its answer.
TEST(ExternalClose, ThePagesCloseEndsAnMpvThatNoLongerAnswers) {
  const struct {
    const char* name;
    const char* mode;
    const char* note;  // once the request waits
  } kCases[] = {
      {"it answers nothing and ignores SIGTERM", "stuck", "ready"},
      // The line is dropped as it streams past, but its command waits on.
      {"its answer is a line that never ends", "endless", "endless"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    rig::TempDir folder;
    testing::TimedRecorder page;
    auto players = hostile_players(folder, c.mode, page);
    start_external_mpv(*players, "Title");
    const fs::path notes = folder.path() / "notes";
    ASSERT_TRUE(wait_until([&] { return !lines_of(notes).empty() && lines_of(notes).back() == c.note; }));
    ASSERT_EQ(entries_in(folder.path() / "sockets"), 1u);
    close_external_player(*players);
    const pid_t pid = std::stoi(lines_of(folder.path() / "pids").at(0));
    EXPECT_TRUE(wait_until([&] { return process_gone(pid) && entries_in(folder.path() / "sockets") == 0; }));
    EXPECT_TRUE(page.events().empty());
  }
}

// The app stops: when the stop returns, mpv is gone and so is its socket. A
// stop with no time left returns at once, before the player's waits are
// over; the record's release then waits for their end.
TEST(ExternalClose, TheAppsStopEndsAnMpvThatStopsAnswering) {
  rig::TempDir folder;
  testing::TimedRecorder page;
  auto players = hostile_players(folder, "stuck", page);
  const fs::path notes = folder.path() / "notes";
  const fs::path sockets = folder.path() / "sockets";

  start_external_mpv(*players, "Title");
  ASSERT_TRUE(wait_until([&] { return lines_of(notes).size() == 1; }));
  const pid_t first = std::stoi(lines_of(folder.path() / "pids").at(0));
  EXPECT_TRUE(stop_external_players(*players, 60s));
  EXPECT_TRUE(process_gone(first));
  EXPECT_EQ(entries_in(sockets), 0u);

  start_external_mpv(*players, std::nullopt);
  ASSERT_TRUE(wait_until([&] { return lines_of(notes).size() == 2; }));
  const pid_t second = std::stoi(lines_of(folder.path() / "pids").at(1));
  EXPECT_FALSE(stop_external_players(*players, 0ms));
  players.reset();
  EXPECT_TRUE(process_gone(second));
  EXPECT_EQ(entries_in(sockets), 0u);
  EXPECT_TRUE(page.events().empty());
}

}  // namespace
}  // namespace palomerine::core::external
