// The external player with Debian's real mpv (through a wrapper that adds
// --vo=null --ao=null and notes each start), playing a video from the
// loopback HTTP server: what the page asks, what it hears back, a second
// open, the user closing mpv, and a close from the page.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>

#include "core/src/bridge/outbound_json.h"
#include "core/src/downloads/downloads_shared.h"
#include "core/src/embedded/player.h"
#include "core/src/external/external_players.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/player/control_handlers.h"
#include "core/src/player/load_handlers.h"
#include "core/src/player/stats_overlay.h"
#include "core/src/player/subtitle_add.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::external {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<pid_t> started_pids(const fs::path& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// The sockets below `folder`. A player removes its socket's own folder as it
// ends, so a walk can find a folder gone between listing and descending: that
// walk counts as unknown (the largest count), and the caller's wait looks again.
std::size_t sockets_in(const fs::path& folder) {
  constexpr std::size_t kUnknown = std::numeric_limits<std::size_t>::max();
  std::size_t count = 0;
  std::error_code error;
  fs::recursive_directory_iterator entry(folder, error);
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    std::error_code type_error;
    if (entry->is_socket(type_error)) ++count;
  }
  return error ? kUnknown : count;
}

TEST(ExternalMpv, PlaysAndEndsWithTheRealMpv) {
  rig::TestHttpServer server;
  server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  server.serve_file("/s.srt", rig::fixture_path("subtitles.srt"));
  rig::TempDir folder;
  const fs::path pids = folder.path() / "pids";
  const fs::path wrapper = folder.write(
      "mpv-wrapper", "#!/bin/sh\necho $$ >> '" + pids.string() +
                         "'\nexec /usr/bin/mpv --no-config --vo=null --ao=null --msg-level=all=no \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);

  testing::TimedRecorder page;
  auto players = std::make_shared<ExternalPlayers>(folder.path() / "players.json", page.sink());
  players->socket_base = folder.path();
  set_player_path(*players, wrapper);
  downloads::DownloadsShared downloads;

  start_external_mpv(*players, "First title");
  bridge::LoadOptions load;
  load.url = server.url("/v.mkv");
  load.start_ms = 1000;
  ASSERT_EQ(player::player_load(*players, load, downloads), std::nullopt);
  ASSERT_TRUE(page.wait_for("player-event", "\"name\":\"loaded\",\"external\":true"));
  ASSERT_TRUE(page.wait_for("player-state", "\"durationMs\""));
  ASSERT_EQ(player::player_subtitle_add(*players, server.url("/s.srt"), "Mine", "en", std::nullopt, downloads), std::nullopt);
  ASSERT_TRUE(page.wait_for("player-tracks", "\"title\":\"Mine\""));

  bridge::PlayerChanges pause;
  pause.paused = true;
  ASSERT_EQ(player::player_set(*players, pause), std::nullopt);
  ASSERT_TRUE(page.wait_for("player-state", "\"paused\":true,\"external\":true"));
  player::player_seek(*players, 2500);
  // Seeks land on a frame: 2.5 s is 2.52 s at 25 frames a second.
  ASSERT_TRUE(page.wait_for("player-state", "\"positionMs\":25"));
  const std::size_t before_sync = page.events().size();
  player::player_sync(*players);
  ASSERT_TRUE(page.wait_for("player-state", "\"volume\":", 20s, before_sync));

  // A second open while mpv runs starts nothing.
  start_external_mpv(*players, "Second title");
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(started_pids(pids).size(), 1u);
  for (const std::string& text : page.texts()) EXPECT_EQ(text.find("external-ended"), std::string::npos);

  // The user closes mpv.
  ASSERT_EQ(started_pids(pids).size(), 1u);
  const pid_t first = started_pids(pids)[0];
  ASSERT_EQ(::kill(first, SIGTERM), 0);
  ASSERT_TRUE(page.wait_for("external-ended", "\"error\":null"));
  const std::size_t ended = page.events().size();
  EXPECT_TRUE(wait_until([&] { return sockets_in(folder.path()) == 0; }));
  EXPECT_TRUE(wait_until([&] {
    std::lock_guard lock(players->current.mutex);
    return !players->current.value->handle->is_running();
  }));

  // Open again: a new mpv on a new socket; then the page closes it and hears
  // nothing more of it.
  start_external_mpv(*players, std::nullopt);
  ASSERT_TRUE(wait_until([&] { return started_pids(pids).size() == 2 && sockets_in(folder.path()) == 1; }));
  const pid_t second = started_pids(pids)[1];
  EXPECT_NE(second, first);
  ASSERT_EQ(player::player_load(*players, load, downloads), std::nullopt);
  ASSERT_TRUE(page.wait_for("player-event", "\"name\":\"loaded\"", 20s, ended));
  close_external_player(*players);
  const std::size_t after_close = page.events().size();
  EXPECT_TRUE(wait_until([&] { return ::kill(second, 0) != 0; }));
  EXPECT_TRUE(wait_until([&] { return sockets_in(folder.path()) == 0; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(page.events().size(), after_close);
  for (const std::string& text : page.texts()) EXPECT_EQ(text.find("\"type\":\"error\""), std::string::npos) << text;
}

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// A stats page is answered by the external player as the embedded player
// answers it on this machine's libmpv (the same release), also when the page
// asks the moment the player opens, and after a page asked while no player
// ran. Where the stats script has no page toggles the page hears the refusal
// and nothing reaches mpv, so the overlay stays hidden; where it has them, the
// page is shown and hidden as on any fresh mpv. mpv's own log shows what it
// was told.
TEST(ExternalMpv, AStatsPageIsAnsweredAsTheEmbeddedPlayerAnswersIt) {
  testing::TimedRecorder embedded_page;
  std::unique_ptr<embedded::Player> embedded =
      testing::start_real_player(testing::real_player_inputs(embedded_page.sink()));
  ASSERT_TRUE(embedded);
  const bool toggles = embedded->api->compat().stats_page_toggles;
  const base::Failure answer = player::player_stats_overlay(*embedded, "2");
  EXPECT_EQ(answer, toggles ? std::nullopt : base::Failure("stats pages are not available in this mpv"));

  rig::TempDir folder;
  const fs::path log = folder.path() / "mpv.log";
  const fs::path wrapper = folder.write("mpv-wrapper", "#!/bin/sh\nexec /usr/bin/mpv --no-config --vo=null --ao=null "
                                                       "--msg-level=all=no --log-file='" + log.string() + "' \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all);
  testing::TimedRecorder page;
  auto players = std::make_shared<ExternalPlayers>(folder.path() / "players.json", page.sink());
  players->socket_base = folder.path();
  // mpv loads its scripts before it opens its socket: slow on a busy machine.
  players->session_times.startup_wait = 60s;
  set_player_path(*players, wrapper);
  EXPECT_EQ(player::player_stats_overlay(*players, "2"), std::nullopt);  // no player runs
  start_external_mpv(*players, std::nullopt);
  EXPECT_EQ(player::player_stats_overlay(*players, "2"), std::nullopt);  // its mpv still connects
  EXPECT_EQ(player::player_stats_overlay(*players, std::nullopt), std::nullopt);
  // Served in order once the set-up, which asks mpv its version, is over.
  players->set_property("force-media-title", "after the stats requests");
  player::player_sync(*players);
  ASSERT_TRUE(page.wait_for("player-state", "\"volume\":", 90s)) << (page.texts().empty() ? "" : page.texts().back());

  // mpv logs what it runs in order: once the title set after the requests
  // is in its log, so is any binding they sent.
  ASSERT_TRUE(wait_until([&] { return read_text(log).find("after the stats requests") != std::string::npos; }));
  const std::string told = read_text(log);
  EXPECT_EQ(count_of(told, "name=\"stats/display-page-2-toggle\""), toggles ? 1u : 0u);
  EXPECT_EQ(count_of(told, "name=\"stats/display-stats-toggle\""), toggles ? 1u : 0u);
  std::vector<std::string> errors;
  for (const std::string& text : page.texts()) {
    if (text.find("\"type\":\"error\"") != std::string::npos) errors.push_back(text);
  }
  EXPECT_EQ(errors, answer ? std::vector<std::string>{"{\"type\":\"error\",\"message\":\"player-stats-overlay: " +
                                                      *answer + "\"}"}
                           : std::vector<std::string>{});
  close_external_player(*players);
  EXPECT_TRUE(stop_external_players(*players, 60s));
}

}  // namespace
}  // namespace palomerine::core::external
