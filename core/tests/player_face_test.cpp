// player_face_test.cpp: each request that both players take, through its one
// operation, on the embedded player (over the stand-in libmpv, its requests
// kept) and on the external players' record (a recording stand-in running):
// what each queues and logs, the same but where the players' kinds set them
// apart.
#include "core/src/player/player_face.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>

#include "core/src/downloads/downloads_shared.h"
#include "core/src/external/external_log.h"
#include "core/src/player/control_handlers.h"
#include "core/src/player/load_handlers.h"
#include "core/src/player/stats_overlay.h"
#include "core/src/player/subtitle_add.h"
#include "core/tests/handler_test_support.h"
#include "tests/rig/scoped_env.h"
#include "tests/rig/temp_dir.h"
#include "tests/rig/unusable_proxies.h"

namespace palomerine::core::player {
namespace {

using testing::CapturedLog;
using testing::CapturingPlayer;
using testing::FakeMpv;
using testing::RecordingExternalPlayer;
using testing::Texts;

// The external players' record with a stand-in player running.
struct ExternalFixture {
  rig::TempDir folder;
  std::shared_ptr<external::ExternalPlayers> players =
      std::make_shared<external::ExternalPlayers>(folder.path() / "players.json", bridge::EventSink{});
  std::shared_ptr<RecordingExternalPlayer::Calls> calls = std::make_shared<RecordingExternalPlayer::Calls>();

  ExternalFixture() {
    players->current.value = external::CurrentPlayer{std::make_unique<RecordingExternalPlayer>(calls),
                                                     std::make_shared<std::atomic<bool>>(false)};
  }
  Texts take() {
    std::lock_guard lock(calls->mutex);
    return std::exchange(calls->texts, {});
  }
};

using Request = std::function<base::Failure(PlayerFace&)>;

// One request to both players: what each returns and queues.
struct Step {
  const char* name;
  Request request;
  base::Failure failure;
  Texts queued;
  std::optional<Texts> external_queued{};  // where it differs from the embedded player's
};

// Both players, the embedded one over the stand-in libmpv; the log captured
// from here on; one finished download.
struct BothPlayers {
  CapturedLog* log = CapturedLog::install();
  FakeMpv fake;
  CapturingPlayer embedded{fake};
  ExternalFixture external;
  downloads::DownloadsShared downloads;

  BothPlayers() {
    if (log) log->take();
    downloads.files["a"] = {"/d/e1.mkv", {"/d/e1.srt"}, true};
  }

  // Each step on either player in turn.
  void expect(std::span<const Step> steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.name);
      EXPECT_EQ(step.request(*embedded), step.failure);
      EXPECT_EQ(embedded.take(), step.queued);
      EXPECT_EQ(step.request(*external.players), step.failure);
      EXPECT_EQ(external.take(), step.external_queued.value_or(step.queued));
    }
  }
};

TEST(PlayerFace, EachRequestReachesEitherPlayerThroughOneOperation) {
  BothPlayers both;
  ASSERT_TRUE(both.embedded);
  const downloads::DownloadsShared& downloads = both.downloads;
  bridge::LoadOptions load;
  load.url = "HTTPS://cdn.example/v.mkv";
  load.start_ms = 1500;
  load.headers = {{"Authorization", "Bearer x"}};
  bridge::LoadOptions appended;
  appended.url = "/d/e1.mkv";
  appended.append = true;
  bridge::PlayerChanges changes;
  changes.paused = true;
  changes.volume = 0.5;
  changes.subtitle_delay_ms = -250;
  bridge::PlayerChanges bad_track;
  bad_track.paused = false;
  bad_track.audio = {bridge::TrackChoice::Kind::Track, "auto"};

  const auto no_failure = [](void (*operation)(PlayerFace&)) -> Request {
    return [operation](PlayerFace& p) -> base::Failure {
      operation(p);
      return {};
    };
  };
  const std::string off = "command script-binding stats/display-stats-toggle";
  const auto on = [](const char* page) { return "command script-binding stats/display-page-" + std::string(page) + "-toggle"; };
  // What the external player queues where it differs; else what the embedded one does.
  const std::optional<Texts> kSame;
  const Step kSteps[] = {
      {"load", [&](PlayerFace& p) { return player_load(p, load, downloads); }, std::nullopt,
       {"command loadfile https://cdn.example/v.mkv replace -1 start=1.500,http-header-fields=%23%Authorization: Bearer x"},
       kSame},
      {"appended download", [&](PlayerFace& p) { return player_load(p, appended, downloads); }, std::nullopt,
       {"command playlist-clear", "command loadfile /d/e1.mkv append -1 "}, kSame},
      {"refused load", [&](PlayerFace& p) { return player_load(p, {.url = "ftp://h/v.mkv"}, downloads); },
       "only http(s) urls and downloads play", {}, kSame},
      {"set", [&](PlayerFace& p) { return player_set(p, changes); }, std::nullopt,
       {"set pause=yes", "set volume=50", "set sub-delay=-0.250"}, kSame},
      {"bad track", [&](PlayerFace& p) { return player_set(p, bad_track); }, "track auto is not a track", {}, kSame},
      {"seek", no_failure([](PlayerFace& p) { player_seek(p, 12'345); }), std::nullopt,
       {"command seek 12.345 absolute"}, kSame},
      // The one command the players write apart (player_kind.cpp).
      {"seek to a whole second", no_failure([](PlayerFace& p) { player_seek(p, 90'000); }), std::nullopt,
       {"command seek 90.000 absolute"}, Texts{"command seek 90 absolute"}},
      {"stop", no_failure(player_stop), std::nullopt, {"command stop"}, kSame},
      {"unqueue", no_failure(player_unqueue), std::nullopt, {"command playlist-clear"}, kSame},
      {"subtitle", [&](PlayerFace& p) { return player_subtitle_add(p, "https://h/s.srt", "English", "en", 3, downloads); },
       std::nullopt, {"command sub-remove 3", "command sub-add https://h/s.srt select English en"}, kSame},
      {"downloaded subtitle",
       [&](PlayerFace& p) { return player_subtitle_add(p, "/d/e1.srt", "Mine", "de", std::nullopt, downloads); },
       std::nullopt, {"command sub-add /d/e1.srt select Mine de"}, kSame},
      {"refused subtitle",
       [&](PlayerFace& p) { return player_subtitle_add(p, "/tmp/s.srt", "x", "en", std::nullopt, downloads); },
       "only http(s) urls and downloads play", {}, kSame},
      {"subtitle file", no_failure([](PlayerFace& p) { player_add_subtitle_file(p, "/data/sub\xff.srt", "Mine"); }),
       std::nullopt, {"command sub-add /data/sub\xef\xbf\xbd.srt select Mine"}, kSame},
      {"sync", no_failure(player_sync), std::nullopt, {"sync"}, kSame},
      // The external player's own thread decides a page by what its mpv
      // offers (external_session_test.cpp); a page that does not exist is
      // refused here, for both.
      {"stats page", [](PlayerFace& p) { return player_stats_overlay(p, "1"); }, std::nullopt, {on("1")},
       Texts{"stats 1"}},
      {"same stats page", [](PlayerFace& p) { return player_stats_overlay(p, "1"); }, std::nullopt, {off, on("1")},
       Texts{"stats 1"}},
      {"no such stats page", [](PlayerFace& p) { return player_stats_overlay(p, "4"); }, "no such stats page", {},
       kSame},
      {"stats off", [](PlayerFace& p) { return player_stats_overlay(p, std::nullopt); }, std::nullopt, {off},
       Texts{"stats off"}},
  };
  both.expect(kSteps);

  // Each logs its loads under its own target; only the embedded player logs
  // its subtitles.
  if (CapturedLog* log = both.log) {
    Texts embedded_lines, external_lines;
    for (auto& record : log->take()) {
      if (record.level != base::LogLevel::Info) continue;
      const bool load_or_subtitle = record.message.starts_with("load ") || record.message.starts_with("add subtitle ");
      if (record.target == kPlayerLogTarget && load_or_subtitle) embedded_lines.push_back(std::move(record.message));
      if (record.target == external::kExternalLogTarget) external_lines.push_back(std::move(record.message));
    }
    EXPECT_EQ(embedded_lines, (Texts{"load url=https://cdn.example/v.mkv options=start=1.500",
                                     "load url=/d/e1.mkv options=", "add subtitle url=https://h/s.srt",
                                     "add subtitle url=/d/e1.srt", "add subtitle file=/data/sub\xef\xbf\xbd.srt"}));
    EXPECT_EQ(external_lines, (Texts{"external load url=https://cdn.example/v.mkv options=start=1.500",
                                     "external load url=/d/e1.mkv options="}));
  }
}

// Under a proxy the app refuses, neither player is handed an address that
// would go through it: the page hears the refusal, and nothing is queued or
// logged. A host that no_proxy names and a download still play.
TEST(PlayerFace, UnderARefusedProxyNeitherPlayerIsHandedAnAddressThroughIt) {
  rig::ProxyVariablesUnset unset;
  // A "?" in the password: every reader would take the user name for the host.
  const rig::UnusableProxy refused{"https://Quser:5?Qpass@127.0.0.1:9", rig::kDelimiters};
  const rig::ScopedEnv http_proxy("http_proxy", refused.value);
  const rig::ScopedEnv no_proxy("no_proxy", "near.example");
  const std::string refusal = rig::proxy_refusal("http_proxy", refused);
  BothPlayers both;
  ASSERT_TRUE(both.embedded);
  const downloads::DownloadsShared& downloads = both.downloads;
  const Step kSteps[] = {
      {"load", [&](PlayerFace& p) { return player_load(p, {.url = "https://cdn.example/v.mkv"}, downloads); }, refusal,
       {}},
      {"load over http", [&](PlayerFace& p) { return player_load(p, {.url = "http://cdn.example/v.mkv"}, downloads); },
       refusal, {}},
      {"subtitle", [&](PlayerFace& p) { return player_subtitle_add(p, "https://h/s.srt", "E", "en", 3, downloads); },
       refusal, {}},
      {"load from a host no_proxy names",
       [&](PlayerFace& p) { return player_load(p, {.url = "http://near.example/v.mkv"}, downloads); }, std::nullopt,
       {"command loadfile http://near.example/v.mkv replace -1 "}},
      {"subtitle from there",
       [&](PlayerFace& p) { return player_subtitle_add(p, "http://near.example/s.srt", "E", "en", 3, downloads); },
       std::nullopt, {"command sub-remove 3", "command sub-add http://near.example/s.srt select E en"}},
      {"download", [&](PlayerFace& p) { return player_load(p, {.url = "/d/e1.mkv"}, downloads); }, std::nullopt,
       {"command loadfile /d/e1.mkv replace -1 "}},
  };
  both.expect(kSteps);
  if (CapturedLog* log = both.log) {
    for (const auto& record : log->take()) EXPECT_EQ(record.message.find("cdn.example"), std::string::npos);
  }
}

// The embedded player answers a stats page by its libmpv's version: one whose
// stats script has no page toggles (before client API 2.3) is refused and
// nothing is sent or stored, so a request without a page then has nothing to
// hide. The external player's thread answers by the same table
// (external_session_test.cpp).
TEST(PlayerFace, TheEmbeddedPlayerAnswersAStatsPageByItsLibmpvsVersion) {
  const std::string off = "command script-binding stats/display-stats-toggle";
  const std::string on = "command script-binding stats/display-page-1-toggle";
  const base::Failure refused = "stats pages are not available in this mpv";
  const struct {
    const char* name;
    std::uint32_t client_api;
    base::Failure failure;
    Texts queued;  // by the page, then by the request without one
  } kCases[] = {
      {"mpv 0.35", 2u << 16, refused, {}},
      {"mpv 0.37", (2u << 16) | 2u, refused, {}},
      {"mpv 0.38", (2u << 16) | 3u, std::nullopt, {on, off}},
      {"a later major version", 3u << 16, std::nullopt, {on, off}},
      {"not known", 0, std::nullopt, {on, off}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeMpv fake;
    fake.set_client_api(c.client_api);
    CapturingPlayer embedded(fake);
    ASSERT_TRUE(embedded);
    EXPECT_EQ(player_stats_overlay(*embedded, "1"), c.failure);
    EXPECT_EQ(embedded->stats_page.value, c.failure ? std::nullopt : std::optional<std::string>("1"));
    EXPECT_EQ(player_stats_overlay(*embedded, std::nullopt), std::nullopt);
    EXPECT_EQ(player_stats_overlay(*embedded, "4"), "no such stats page");
    EXPECT_EQ(embedded.take(), c.queued);
  }
}

}  // namespace
}  // namespace palomerine::core::player
