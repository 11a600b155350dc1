// Tests of the external players' record without a real mpv: finding the
// executable, the failures of a start, and what reaches a running player (a
// recording stand-in) or none.
#include "core/src/external/external_players.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/src/bridge/outbound_json.h"
#include "core/src/downloads/downloads_shared.h"
#include "core/src/external/socket_path.h"
#include "core/src/player/control_handlers.h"
#include "core/src/player/load_handlers.h"
#include "core/src/player/stats_overlay.h"
#include "core/tests/handler_test_support.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/scoped_env.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::external {
namespace {

namespace fs = std::filesystem;

using rig::ScopedEnv;

struct Events {
  std::mutex mutex;
  std::vector<std::string> texts;
};

struct Fixture {
  rig::TempDir folder;
  std::shared_ptr<Events> events = std::make_shared<Events>();
  std::shared_ptr<ExternalPlayers> players;
  std::shared_ptr<testing::RecordingExternalPlayer::Calls> recorded =
      std::make_shared<testing::RecordingExternalPlayer::Calls>();
  std::shared_ptr<std::atomic<bool>> closing;

  Fixture() {
    players = std::make_shared<ExternalPlayers>(folder.path() / "players.json", [events = events](bridge::Outbound e) {
      std::lock_guard lock(events->mutex);
      events->texts.push_back(bridge::outbound_to_json(e));
    });
    players->sandbox_marker = folder.path() / "no-flatpak-info";
    players->socket_base = folder.path();
  }
  void install_player() {
    closing = std::make_shared<std::atomic<bool>>(false);
    players->current.value = CurrentPlayer{std::make_unique<testing::RecordingExternalPlayer>(recorded), closing};
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(recorded->mutex);
    return std::exchange(recorded->texts, {});
  }
  std::vector<std::string> sent() {
    std::lock_guard lock(events->mutex);
    return std::exchange(events->texts, {});
  }
  fs::path executable(const std::string& relative) {
    const fs::path file = folder.write(relative, "#!/bin/sh\nexit 0\n");
    fs::permissions(file, fs::perms::owner_all);
    return file;
  }
};

TEST(ExternalPlayers, FindsTheStoredExecutableThenAbsolutePathEntries) {
  Fixture f;
  const fs::path on_path = f.executable("bin/mpv");
  f.executable("here/mpv");
  fs::create_directories(f.folder.path() / "empty");
  const fs::path cwd = fs::current_path();
  fs::current_path(f.folder.path() / "here");
  {
    // Empty and relative entries would find "./mpv"; they are skipped.
    ScopedEnv path("PATH", "::.:here:" + (f.folder.path() / "empty").string() + ":" +
                               (f.folder.path() / "bin").string());
    EXPECT_EQ(find_player_executable(*f.players), on_path);
    // A stored executable that is gone: PATH as if nothing were stored.
    f.players->players.value["mpv"] = (f.folder.path() / "gone/mpv").string();
    EXPECT_EQ(find_player_executable(*f.players), on_path);
    const fs::path chosen = f.executable("chosen/mpv-wrapper");
    set_player_path(*f.players, chosen);
    EXPECT_EQ(find_player_executable(*f.players), chosen);
    EXPECT_EQ(ExternalPlayers(f.folder.path() / "players.json", {}).players.value.at("mpv"), chosen.string());
    EXPECT_EQ(bridge::outbound_to_json(list_external_players(*f.players)),
              "{\"type\":\"external-players\",\"players\":[{\"id\":\"mpv\",\"path\":\"" + chosen.string() + "\"}]}");
  }
  {
    ScopedEnv path("PATH", "::.");
    f.players->players.value.clear();
    EXPECT_EQ(find_player_executable(*f.players), std::nullopt);
    EXPECT_EQ(bridge::outbound_to_json(list_external_players(*f.players)),
              "{\"type\":\"external-players\",\"players\":[{\"id\":\"mpv\",\"path\":null}]}");
    ScopedEnv unset("PATH", std::nullopt);
    EXPECT_EQ(find_player_executable(*f.players), std::nullopt);
  }
  fs::current_path(cwd);
}

TEST(ExternalPlayers, AStartThatCannotHappenSaysWhy) {
  Fixture f;
  ScopedEnv path("PATH", (f.folder.path() / "nothing").string());
  start_external_mpv(*f.players, "Title");
  EXPECT_EQ(f.sent(), (std::vector<std::string>{
                          "{\"type\":\"external-ended\",\"error\":\"mpv was not found. Choose where it is installed "
                          "in Settings, under Playback.\"}"}));

  const fs::path broken = f.folder.write("broken-mpv", "not a program");
  fs::permissions(broken, fs::perms::owner_read | fs::perms::owner_write);
  f.players->players.value["mpv"] = broken.string();
  start_external_mpv(*f.players, std::nullopt);
  EXPECT_EQ(f.sent(), (std::vector<std::string>{"{\"type\":\"external-ended\",\"error\":\"could not start " +
                                                broken.string() + ": Permission denied (os error 13)\"}"}));
  EXPECT_FALSE(f.players->current.value.has_value());

  f.folder.write("no-flatpak-info", "");
  start_external_mpv(*f.players, std::nullopt);
  EXPECT_EQ(f.sent(), (std::vector<std::string>{
                          "{\"type\":\"external-ended\",\"error\":\"this copy of the app can't start other programs\"}"}));
  EXPECT_EQ(bridge::outbound_to_json(list_external_players(*f.players)), "{\"type\":\"external-players\",\"players\":[]}");
}

// The record's face reaches the player started last. Without one the
// requests' checks still apply and nothing is sent, but the statistics page
// asked for is kept.
TEST(ExternalPlayers, RequestsReachTheCurrentPlayerOnly) {
  Fixture f;
  downloads::DownloadsShared downloads;
  EXPECT_EQ(player::player_load(*f.players, bridge::LoadOptions{.url = "file:///etc/passwd"}, downloads),
            "only http(s) urls and downloads play");
  EXPECT_EQ(player::player_load(*f.players, bridge::LoadOptions{.url = "https://h/v.mkv"}, downloads), std::nullopt);
  player::player_seek(*f.players, 1000);
  player::player_sync(*f.players);
  EXPECT_EQ(player::player_stats_overlay(*f.players, "1"), std::nullopt);

  f.install_player();
  // The player decides the page itself; the one asked of no player is kept
  // nowhere.
  EXPECT_EQ(player::player_stats_overlay(*f.players, "2"), std::nullopt);
  start_external_mpv(*f.players, "Film");  // running: only the title
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"stats 2", "set force-media-title=Film"}));

  close_external_player(*f.players);
  EXPECT_TRUE(f.closing->load());
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"quit"}));
  EXPECT_FALSE(f.players->current.value.has_value());
  close_external_player(*f.players);  // nothing left to close
  EXPECT_TRUE(f.calls().empty());
  // The stop waits for the player closed before.
  EXPECT_TRUE(stop_external_players(*f.players, std::chrono::seconds(1)));
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"wait"}));
  EXPECT_TRUE(f.sent().empty());
}

TEST(ExternalPlayers, SocketFoldersAreOnlyThisUsers) {
  rig::TempDir tmp, runtime, open_runtime;
  fs::permissions(runtime.path(), fs::perms::owner_all);
  fs::permissions(open_runtime.path(), fs::perms::all);
  ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  const struct {
    const char* name;
    std::optional<std::string> runtime;
    bool in_runtime;
  } kCases[] = {
      {"the runtime folder", runtime.path().string(), true},
      {"a runtime folder others may enter", open_runtime.path().string(), false},
      {"a relative runtime folder", "relative", false},
      {"no runtime folder", std::nullopt, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ScopedEnv xdg("XDG_RUNTIME_DIR", c.runtime);
    auto first = player_socket_folder();
    ASSERT_TRUE(first.has_value()) << first.error();
    if (c.in_runtime) {
      EXPECT_EQ(first.value().path, runtime.path());
      EXPECT_FALSE(first.value().made);
      continue;
    }
    // A fresh folder of a random name, which nobody else may enter.
    auto second = player_socket_folder();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(first.value().path, second.value().path);
    for (const SocketFolder& made : {first.value(), second.value()}) {
      EXPECT_TRUE(made.made);
      EXPECT_EQ(made.path.parent_path(), tmp.path());
      EXPECT_TRUE(made.path.filename().string().starts_with("palomerine-"));
      struct stat info {};
      ASSERT_EQ(::lstat(made.path.c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode));
      EXPECT_EQ(info.st_mode & 0777, 0700u);
      remove_player_socket(next_socket_path(made.path), made);
      EXPECT_FALSE(fs::exists(made.path));
    }
  }
  const std::string first = next_socket_path(runtime.path());
  const std::string second = next_socket_path(runtime.path());
  const std::string prefix = (runtime.path() / ("palomerine-player-" + std::to_string(::getpid()) + "-")).string();
  ASSERT_EQ(first.rfind(prefix, 0), 0u);
  ASSERT_EQ(second.rfind(prefix, 0), 0u);
  EXPECT_EQ(std::stoul(second.substr(prefix.size())), std::stoul(first.substr(prefix.size())) + 1);
  EXPECT_TRUE(second.ends_with(".sock"));
}

// Names another user could make first in the shared folder do not keep mpv
// from starting: its socket goes into a folder made for it, gone with it.
TEST(ExternalPlayers, NamesPlantedInTheSharedFolderDoNotStopAStart) {
  Fixture f;
  rig::TempDir tmp;
  ScopedEnv tmpdir("TMPDIR", tmp.path().string());
  ScopedEnv xdg("XDG_RUNTIME_DIR", std::nullopt);
  f.players->socket_base.clear();
  const std::string uid = std::to_string(::geteuid());
  fs::create_directory(tmp.path() / ("palomerine-" + uid));
  fs::permissions(tmp.path() / ("palomerine-" + uid), fs::perms::all);
  tmp.write("palomerine-" + uid + "-x", "");
  // The stand-in notes where it was told to put its socket and exits.
  const fs::path told = f.folder.path() / "told";
  const fs::path mpv = f.folder.write("mpv", "#!/bin/sh\nfor a; do echo \"$a\" >> '" + told.string() + "'; done\nexit 1\n");
  fs::permissions(mpv, fs::perms::owner_all);
  f.players->players.value["mpv"] = mpv.string();
  start_external_mpv(*f.players, std::nullopt);

  std::vector<std::string> sent;
  for (int i = 0; i < 400 && sent.empty(); ++i) {
    sent = f.sent();
    if (sent.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(sent, (std::vector<std::string>{
                      "{\"type\":\"external-ended\",\"error\":\"mpv closed before it was ready (exit status: 1)\"}"}));
  std::ifstream in(told);
  std::string socket_arg;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("--input-ipc-server=")) socket_arg = line.substr(19);
  }
  const fs::path folder = fs::path(socket_arg).parent_path();
  EXPECT_EQ(folder.parent_path(), tmp.path());
  EXPECT_TRUE(folder.filename().string().starts_with("palomerine-"));
  EXPECT_NE(folder.filename().string(), "palomerine-" + uid);
  // The run has ended: its folder is gone, the planted names are untouched.
  for (int i = 0; i < 400 && fs::exists(folder); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(tmp.path() / ("palomerine-" + uid)));
}

std::vector<std::string> read_lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// mpv reads http_proxy itself. Under a value the app refuses it is told a
// proxy that fails every request, over its own configuration; a value the
// app uses it reads as before. Its environment is ours as it stands, in
// which start-up has put that failing proxy in place of each refused value:
// so its scripts and the programs they start read no other.
TEST(ExternalPlayers, MpvGetsTheAppsVerdictOnTheProxyAndOurEnvironment) {
  const std::string refused = "http://Quser:8080/Qpass@127.0.0.1:9";
  const std::string used = "http://jsmith:Winter2026@proxy.example:3128";
  const struct {
    const char* name;
    std::optional<std::string> http_proxy;
    std::vector<std::string> args_added;  // after the socket's
  } kCases[] = {
      {"refused", refused, {"--http-proxy=http://127.0.0.1:0"}},
      {"used", used, {}},
      {"unset", std::nullopt, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    ScopedEnv http_proxy("http_proxy", c.http_proxy);
    ScopedEnv https_proxy("https_proxy", "http://127.0.0.1:0");
    ScopedEnv no_proxy("no_proxy", "127.0.0.1");
    // The stand-in notes its arguments and environment, and exits.
    const fs::path args = f.folder.path() / "args";
    const fs::path env = f.folder.path() / "env";
    const fs::path mpv =
        f.folder.write("mpv", "#!/bin/sh\nfor a; do echo \"$a\" >> '" + args.string() + "'; done\nenv > '" +
                                  env.string() + ".part'\nmv '" + env.string() + ".part' '" + env.string() +
                                  "'\nexit 1\n");
    fs::permissions(mpv, fs::perms::owner_all);
    f.players->players.value["mpv"] = mpv.string();
    start_external_mpv(*f.players, std::nullopt);
    for (int i = 0; i < 400 && !fs::exists(env); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

    std::vector<std::string> told = read_lines(args);
    ASSERT_GE(told.size(), 4u);
    EXPECT_TRUE(told[3].starts_with("--input-ipc-server=")) << told[3];
    EXPECT_EQ(std::vector<std::string>(told.begin() + 4, told.end()), c.args_added);
    std::optional<std::string> http_proxy_seen;
    std::optional<std::string> https_proxy_seen;
    for (const std::string& line : read_lines(env)) {
      if (line.starts_with("http_proxy=")) http_proxy_seen = line.substr(11);
      if (line.starts_with("https_proxy=")) https_proxy_seen = line.substr(12);
    }
    EXPECT_EQ(http_proxy_seen, c.http_proxy);
    EXPECT_EQ(https_proxy_seen, "http://127.0.0.1:0");
    // The run ends before the next one starts.
    for (int i = 0; i < 400 && f.sent().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The stats overlay of each external mpv is its own, decided by what that mpv
// says of its client API at connect, as libmpv's number decides it for the
// embedded player. A page asked while no player runs is kept for none; one
// asked the moment a player starts waits for what its mpv offers; and what
// one player showed does not reach the next. The stand-in (hostile_mpv.c)
// answers as told, notes each request, and refuses to set "marker", whose
// error tells that every request before it was served.
TEST(ExternalPlayers, EachPlayersStatsOverlayIsItsOwnAndFollowsItsMpv) {
  const std::string refused =
      "{\"type\":\"error\",\"message\":\"player-stats-overlay: stats pages are not available in this mpv\"}";
  const std::string marker_error = "{\"type\":\"error\",\"message\":\"mpv set marker=1: property not found\"}";
  const struct {
    const char* name;
    const char* client_api;  // the reply's data; none when null
    bool page_toggles;
  } kCases[] = {
      {"mpv 0.35", "131072", false},
      {"mpv 0.38", "131075", true},
      // Not known: as for an mpv that does not say.
      {"no number", nullptr, true},
      {"not a whole number", "131072.0", true},
      {"past 32 bits", "4295098368", true},  // 2^32 + 131072: not cut to mpv 0.35's number
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    rig::TempDir folder;
    const fs::path requests = folder.path() / "requests";
    const std::string told = c.client_api ? std::string("HOSTILE_MPV_CLIENT_API='") + c.client_api + "' " : "";
    const fs::path mpv = folder.write("mpv", "#!/bin/sh\nHOSTILE_MPV_MODE=flood:0 HOSTILE_MPV_REQUESTS='" +
                                                 requests.string() + "' " + told + "exec '" PALOMERINE_HOSTILE_MPV
                                                 "' \"$@\"\n");
    fs::permissions(mpv, fs::perms::owner_all);
    testing::TimedRecorder page;
    auto players = std::make_shared<ExternalPlayers>(folder.path() / "players.json", page.sink());
    players->sandbox_marker = folder.path() / "no-flatpak-info";
    players->socket_base = folder.path();
    players->players.value["mpv"] = mpv.string();
    // The script bindings each player's mpv was sent.
    const auto bindings = [&] {
      std::vector<std::string> sent;
      for (const std::string& line : read_lines(requests)) {
        if (line.find("get_version") != std::string::npos) sent.push_back("(a new mpv)");
        const std::size_t at = line.find("stats/");
        if (at != std::string::npos) sent.push_back(line.substr(at, line.find('"', at) - at));
      }
      return sent;
    };
    const auto serve_marker = [&](std::size_t from) {
      players->set_property("marker", "1");
      return page.wait_for("error", "marker", std::chrono::seconds(30), from);
    };

    EXPECT_EQ(player::player_stats_overlay(*players, "2"), std::nullopt);  // no player
    start_external_mpv(*players, std::nullopt);
    EXPECT_EQ(player::player_stats_overlay(*players, "1"), std::nullopt);  // mpv still connecting
    ASSERT_TRUE(serve_marker(0));
    const std::vector<std::string> first_mpv = {"(a new mpv)", "stats/display-page-1-toggle"};
    EXPECT_EQ(bindings(), c.page_toggles ? first_mpv : std::vector<std::string>{first_mpv[0]});
    std::vector<std::string> heard;
    for (const std::string& text : page.texts()) {
      if (text.find("\"type\":\"error\"") != std::string::npos) heard.push_back(text);
    }
    const std::vector<std::string> errors = {refused, marker_error};
    EXPECT_EQ(heard, c.page_toggles ? std::vector<std::string>{marker_error} : errors);

    // The next player starts with no page shown, whatever the last one showed.
    EXPECT_TRUE(stop_external_players(*players, std::chrono::seconds(60)));
    const std::size_t before = page.events().size();
    start_external_mpv(*players, std::nullopt);
    EXPECT_EQ(player::player_stats_overlay(*players, std::nullopt), std::nullopt);
    ASSERT_TRUE(serve_marker(before));
    const std::vector<std::string> sent = bindings();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(std::vector<std::string>(sent.end() - 1, sent.end()), std::vector<std::string>{"(a new mpv)"});
    EXPECT_TRUE(stop_external_players(*players, std::chrono::seconds(60)));
  }
}

}  // namespace
}  // namespace palomerine::core::external
