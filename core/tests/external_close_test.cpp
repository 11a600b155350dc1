// Tests of closing an external mpv that has stopped answering: a stand-in
// (hostile_mpv.c) that takes its connections, answers the set-up and then
// neither answers nor ends on SIGTERM. The page's close and the app's stop
// must still end it and remove its socket, the stop before it returns.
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

TEST(ExternalClose, AnMpvThatStopsAnsweringIsEndedByTheCloseAndTheStop) {
  rig::TempDir folder;
  const fs::path notes = folder.path() / "notes";
  const fs::path pids = folder.path() / "pids";
  const fs::path sockets = folder.path() / "sockets";
  fs::create_directory(sockets);
  const fs::path mpv = folder.write("mpv", "#!/bin/sh\necho $$ >> '" + pids.string() + "'\nHOSTILE_MPV_MODE=stuck HOSTILE_MPV_NOTES='" +
                                               notes.string() + "' exec '" PALOMERINE_HOSTILE_MPV "' \"$@\"\n");
  fs::permissions(mpv, fs::perms::owner_all);
  testing::TimedRecorder page;
  auto players = std::make_shared<ExternalPlayers>(folder.path() / "players.json", page.sink());
  players->sandbox_marker = folder.path() / "no-flatpak-info";
  players->socket_base = sockets;
  players->session_times.quit_wait = 300ms;
  players->session_times.term_wait = 300ms;
  set_player_path(*players, mpv);

  // The page closes it: the close returns at once, and the player's own
  // thread ends mpv.
  start_external_mpv(*players, std::nullopt);
  ASSERT_TRUE(wait_until([&] { return lines_of(notes).size() == 1; }));
  ASSERT_EQ(entries_in(sockets), 1u);
  close_external_player(*players);
  const pid_t first = std::stoi(lines_of(pids).at(0));
  EXPECT_TRUE(wait_until([&] { return process_gone(first) && entries_in(sockets) == 0; }));

  // The app stops: when the stop returns, mpv is gone and so is its socket.
  start_external_mpv(*players, "Title");
  ASSERT_TRUE(wait_until([&] { return lines_of(notes).size() == 2; }));
  const pid_t second = std::stoi(lines_of(pids).at(1));
  EXPECT_TRUE(stop_external_players(*players, 60s));
  EXPECT_TRUE(process_gone(second));
  EXPECT_EQ(entries_in(sockets), 0u);

  // A stop with no time left returns at once, before the player's waits
  // are over; the record's release then waits for their end.
  start_external_mpv(*players, std::nullopt);
  ASSERT_TRUE(wait_until([&] { return lines_of(notes).size() == 3; }));
  const pid_t third = std::stoi(lines_of(pids).at(2));
  EXPECT_FALSE(stop_external_players(*players, 0ms));
  players.reset();
  EXPECT_TRUE(process_gone(third));
  EXPECT_EQ(entries_in(sockets), 0u);
  EXPECT_TRUE(page.events().empty());
}

}  // namespace
}  // namespace palomerine::core::external
