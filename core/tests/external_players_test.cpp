// Tests of the external players' record without a real mpv: finding the
// executable, the failures of a start, and what each handler asks of a
// running player (a recording stand-in).
#include "core/src/external/external_players.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "core/src/bridge/outbound_json.h"
#include "core/src/downloads/downloads_shared.h"
#include "core/src/external/external_handlers.h"
#include "core/src/external/socket_path.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::external {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct Recorded {
  std::mutex mutex;
  std::vector<std::string> calls;
};

class RecordingPlayer final : public ExternalPlayer {
 public:
  explicit RecordingPlayer(std::shared_ptr<Recorded> log) : log_(std::move(log)) {}
  void command(std::vector<std::string> args) override {
    std::string text = "command";
    for (const std::string& arg : args) text += " " + arg;
    add(text);
  }
  void set_property(std::string name, std::string value) override { add("set " + name + "=" + value); }
  void sync() override { add("sync"); }
  void quit() override { add("quit"); }
  bool is_running() const override { return true; }

 private:
  void add(std::string text) {
    std::lock_guard lock(log_->mutex);
    log_->calls.push_back(std::move(text));
  }
  std::shared_ptr<Recorded> log_;
};

struct Events {
  std::mutex mutex;
  std::vector<std::string> texts;
};

struct Fixture {
  rig::TempDir folder;
  std::shared_ptr<Events> events = std::make_shared<Events>();
  std::shared_ptr<ExternalPlayers> players;
  std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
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
    players->current.value = CurrentPlayer{std::make_unique<RecordingPlayer>(recorded), closing};
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(recorded->mutex);
    return std::exchange(recorded->calls, {});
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

  // A socket folder someone else could enter is not used.
  const fs::path open_folder = f.folder.path() / ("palomerine-" + std::to_string(::geteuid()));
  fs::create_directories(open_folder);
  fs::permissions(open_folder, fs::perms::all);
  f.players->players.value["mpv"] = f.executable("ok/mpv").string();
  start_external_mpv(*f.players, std::nullopt);
  EXPECT_EQ(f.sent(), (std::vector<std::string>{"{\"type\":\"external-ended\",\"error\":\"socket folder " +
                                                open_folder.string() + ": not a private folder of this user\"}"}));

  fs::remove(open_folder);
  f.folder.write("no-flatpak-info", "");
  start_external_mpv(*f.players, std::nullopt);
  EXPECT_EQ(f.sent(), (std::vector<std::string>{
                          "{\"type\":\"external-ended\",\"error\":\"this copy of the app can't start other programs\"}"}));
  EXPECT_EQ(bridge::outbound_to_json(list_external_players(*f.players)), "{\"type\":\"external-players\",\"players\":[]}");
}

TEST(ExternalPlayers, HandlersReachTheRunningPlayer) {
  Fixture f;
  downloads::DownloadsShared downloads;
  bridge::LoadOptions load;
  load.url = "http://127.0.0.1:9/v.mkv";
  load.start_ms = 1500;
  load.headers = {{"Authorization", "Bearer x"}};
  bridge::PlayerChanges changes;
  changes.paused = true;
  changes.volume = 0.5;

  // Without a player the checks still apply and nothing is sent.
  EXPECT_EQ(external_load(*f.players, bridge::LoadOptions{.url = "file:///etc/passwd"}, downloads),
            "only http(s) urls and downloads play");
  EXPECT_EQ(external_load(*f.players, load, downloads), std::nullopt);
  external_seek(*f.players, 1000);

  f.install_player();
  EXPECT_EQ(external_load(*f.players, load, downloads), std::nullopt);
  EXPECT_EQ(external_set(*f.players, changes), std::nullopt);
  external_seek(*f.players, 12345);
  external_seek(*f.players, 90000);
  external_stop(*f.players);
  external_unqueue(*f.players);
  EXPECT_EQ(external_add_subtitle(*f.players, "https://h/s.srt", "English", "en", 3, downloads), std::nullopt);
  EXPECT_EQ(external_add_subtitle(*f.players, "/tmp/s.srt", "x", "en", std::nullopt, downloads),
            "only http(s) urls and downloads play");
  external_add_subtitle_file(*f.players, "/data/sub\xff.srt", "Mine");
  external_sync(*f.players);
  EXPECT_EQ(external_stats_overlay(*f.players, "1"), std::nullopt);
  EXPECT_EQ(external_stats_overlay(*f.players, "1"), std::nullopt);
  EXPECT_EQ(external_stats_overlay(*f.players, "4"), "no such stats page");
  EXPECT_EQ(external_stats_overlay(*f.players, std::nullopt), std::nullopt);
  start_external_mpv(*f.players, "Film");  // running: only the title
  EXPECT_EQ(f.calls(), (std::vector<std::string>{
                           "command loadfile http://127.0.0.1:9/v.mkv replace -1 "
                           "start=1.500,http-header-fields=%23%Authorization: Bearer x",
                           "set pause=yes",
                           "set volume=50",
                           "command seek 12.345 absolute",
                           "command seek 90 absolute",
                           "command stop",
                           "command playlist-clear",
                           "command sub-remove 3",
                           "command sub-add https://h/s.srt select English en",
                           "command sub-add /data/sub\xef\xbf\xbd.srt select Mine",
                           "sync",
                           "command script-binding stats/display-page-1-toggle",
                           "command script-binding stats/display-stats-toggle",
                           "command script-binding stats/display-page-1-toggle",
                           "command script-binding stats/display-stats-toggle",
                           "set force-media-title=Film",
                       }));

  close_external_player(*f.players);
  EXPECT_TRUE(f.closing->load());
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"quit"}));
  EXPECT_FALSE(f.players->current.value.has_value());
  close_external_player(*f.players);  // nothing left to close
  EXPECT_TRUE(f.calls().empty());
  EXPECT_TRUE(f.sent().empty());
}

TEST(ExternalPlayers, SocketPathsArePrivateAndNumbered) {
  rig::TempDir folder;
  {
    ScopedEnv tmpdir("TMPDIR", "");
    EXPECT_EQ(socket_base_folder(), "/tmp");
  }
  {
    ScopedEnv tmpdir("TMPDIR", "relative");
    EXPECT_EQ(socket_base_folder(), "/tmp");
  }
  {
    ScopedEnv tmpdir("TMPDIR", folder.path().string());
    EXPECT_EQ(socket_base_folder(), folder.path());
  }
  auto made = private_socket_folder(folder.path());
  ASSERT_TRUE(made.has_value()) << made.error();
  struct stat info {};
  ASSERT_EQ(::stat(made.value().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(private_socket_folder(folder.path()).has_value());  // made before: checked and used
  const std::string first = next_socket_path(made.value());
  const std::string second = next_socket_path(made.value());
  const std::string prefix = (made.value() / ("palomerine-player-" + std::to_string(::getpid()) + "-")).string();
  ASSERT_EQ(first.rfind(prefix, 0), 0u);
  ASSERT_EQ(second.rfind(prefix, 0), 0u);
  EXPECT_EQ(std::stoul(second.substr(prefix.size())), std::stoul(first.substr(prefix.size())) + 1);
  EXPECT_TRUE(second.ends_with(".sock"));

  // A link in place of the folder is refused.
  rig::TempDir other;
  fs::create_symlink(made.value(), other.path() / ("palomerine-" + std::to_string(::geteuid())));
  auto linked = private_socket_folder(other.path());
  ASSERT_FALSE(linked.has_value());
  EXPECT_TRUE(linked.error().ends_with("not a private folder of this user"));
}

}  // namespace
}  // namespace palomerine::core::external
