// player_lifecycle_test.cpp: creation and release of the player on the
// stand-in libmpv, whose journal shows each call and the order of shutdown.
#include "core/src/embedded/player.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "core/src/embedded/player_startup.h"
#include "core/src/embedded/request_thread.h"
#include "core/src/embedded/shell_options.h"
#include "core/src/player/watched_rows.h"
#include "core/tests/mpv_test_support.h"
#include "tests/rig/scoped_env.h"

namespace palomerine::core::embedded {
namespace {

using testing::CapturedLog;
using testing::EventRecorder;
using testing::FakeMpv;
using testing::Journal;

using Texts = std::vector<std::string>;

// The names of this process's threads.
std::multiset<std::string> thread_names() {
  std::multiset<std::string> names;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name)) names.insert(name);
  }
  return names;
}

PlayerInputs fake_inputs(const FakeMpv& fake, EventRecorder& recorder) {
  PlayerInputs inputs;
  inputs.library_path = fake.path();
  inputs.options = {{"vo", "null"}};
  inputs.fixed_properties = player_fixed_properties();
  inputs.demuxer_default = 268'435'456;
  inputs.shader_path = "/nonexistent/upscaling.glsl";
  inputs.sink = recorder.sink();
  return inputs;
}

TEST(PlayerLifecycle, CreationSetsUpTheInstanceInOrder) {
  CapturedLog* log = CapturedLog::install();
  if (log) log->take();
  FakeMpv fake;
  fake.set_string("mpv-version", "mpv 9.9");
  fake.set_string("sub-font", "sans-serif");
  fake.set_string("encoder-list", R"([{"codec":"ac3","driver":"ac3"}])");
  EventRecorder recorder;
  base::Result<std::unique_ptr<Player>, std::string> player = Player::create(fake_inputs(fake, recorder));
  ASSERT_TRUE(player.has_value()) << player.error();

  Texts expected = {"create", "option vo=null", "initialize"};
  for (const mpv::MpvAssignment& property : player_fixed_properties()) {
    expected.push_back("set " + property.name + "=" + property.value);
  }
  expected.push_back("log-level warn");
  // Each watched property, its reply id and the format it is read in (1
  // string, 3 flag, 5 double), in the order they are registered: what libmpv
  // is asked to observe is a contract, so the table of watched properties
  // (watched_properties.h) is pinned here as it stands; other tests walk it.
  const Texts observed = {
      "observe time-pos id=0 format=5",
      "observe duration id=1 format=5",
      "observe demuxer-cache-state id=2 format=1",
      "observe pause id=3 format=3",
      "observe paused-for-cache id=4 format=3",
      "observe seeking id=5 format=3",
      "observe idle-active id=6 format=3",
      "observe volume id=7 format=5",
      "observe volume-max id=8 format=5",
      "observe mute id=9 format=3",
      "observe speed id=10 format=5",
      "observe aid id=11 format=1",
      "observe sid id=12 format=1",
      "observe track-list id=13 format=1",
      "observe chapter-list id=14 format=1",
      "observe fullscreen id=15 format=3",
      "observe audio-params id=1000 format=1",
      "observe secondary-sub-text/ass-full id=1001 format=1",
      "observe video-params/gamma id=1002 format=1",
      "observe video-params/primaries id=1003 format=1",
      "observe video-params/aspect id=1004 format=5",
      "observe audio-spdif id=1005 format=1",
      "observe sub-text id=1006 format=1",
  };
  Texts walked;
  for (const player::WatchedProperty& row : player::watched_properties()) {
    walked.push_back("observe " + std::string(row.name) + " id=" + std::to_string(row.id) +
                     " format=" + std::to_string(mpv::property_format(row.kind)));
  }
  EXPECT_EQ(walked, observed);
  expected.insert(expected.end(), observed.begin(), observed.end());
  EXPECT_EQ(Journal::get().take({"create", "option", "initialize", "set", "log-level", "observe"}), expected);

  const Player& p = *player.value();
  EXPECT_EQ(p.mpv_version, "mpv 9.9");
  EXPECT_EQ(p.ffmpeg_version, std::nullopt);
  EXPECT_EQ(clone_library_versions(p), std::make_pair(std::optional<std::string>("mpv 9.9"), std::optional<std::string>()));
  EXPECT_EQ(p.default_sub_font, "sans-serif");
  EXPECT_TRUE(p.ac3_encoder);
  EXPECT_EQ(p.demuxer_default, 268'435'456u);
  EXPECT_TRUE(p.requests.has_value());
  EXPECT_TRUE(p.events_thread.joinable());
  EXPECT_TRUE(p.requests_thread.joinable());
  // Each thread names itself once it runs.
  std::multiset<std::string> threads = thread_names();
  for (int i = 0; i < 500 && (threads.count("mpv-events") == 0 || threads.count("mpv-requests") == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    threads = thread_names();
  }
  EXPECT_EQ(threads.count("mpv-events"), 1u);
  EXPECT_EQ(threads.count("mpv-requests"), 1u);
  EXPECT_FALSE(p.stop->load());
  EXPECT_TRUE(p.settings->dovi_enabled.load());
  EXPECT_FALSE(p.subtitle_index->fields.source.has_value());
  if (log) {
    EXPECT_EQ(log->take(base::LogLevel::Info, player::kPlayerLogTarget),
              Texts{R"(mpv started version="mpv 9.9" ffmpeg=)"});
  }
}

TEST(PlayerLifecycle, ReleaseRunsEveryQueuedRequestBeforeStoppingTheThreads) {
  FakeMpv fake;
  fake.set_command_status(MPV_ERROR_INVALID_PARAMETER);
  EventRecorder recorder;
  base::Result<std::unique_ptr<Player>, std::string> created = Player::create(fake_inputs(fake, recorder));
  ASSERT_TRUE(created.has_value()) << created.error();
  std::unique_ptr<Player> player = std::move(created).value();
  fake.release();
  Journal::get().take();

  for (const char* name : {"a", "b", "c", "d", "e"}) {
    request_channel_send(*player, PlayerRequest::Command{{"show-text", name}});
  }
  player.reset();
  EXPECT_EQ(Journal::get().take({"command", "wakeup", "terminate", "dlclose"}),
            (Texts{"command show-text a", "command show-text b", "command show-text c", "command show-text d",
                   "command show-text e", "wakeup", "terminate_destroy", "dlclose"}));
  EXPECT_EQ(recorder.errors().size(), 5u);
}

TEST(PlayerLifecycle, TheInstanceOutlivesThePlayerWhileAnotherHolderRemains) {
  FakeMpv fake;
  EventRecorder recorder;
  base::Result<std::unique_ptr<Player>, std::string> created = Player::create(fake_inputs(fake, recorder));
  ASSERT_TRUE(created.has_value());
  std::unique_ptr<Player> player = std::move(created).value();
  fake.release();
  Journal::get().take();
  std::shared_ptr<const mpv::MpvApi> holder = player->api;  // like the video surface
  player.reset();
  EXPECT_EQ(Journal::get().take({"terminate", "dlclose"}), Texts{});
  holder.reset();
  EXPECT_EQ(Journal::get().take({"terminate", "dlclose"}), (Texts{"terminate_destroy", "dlclose"}));
}

TEST(PlayerLifecycle, RequestsAfterTheChannelClosedAreDroppedQuietly) {
  FakeMpv fake;
  EventRecorder recorder;
  base::Result<std::unique_ptr<Player>, std::string> created = Player::create(fake_inputs(fake, recorder));
  ASSERT_TRUE(created.has_value());
  Player& player = *created.value();
  player.requests.reset();  // as the release does first
  request_channel_send(player, PlayerRequest::Command{{"stop"}});
  player.requests_thread.join();
  EXPECT_EQ(Journal::get().take({"command"}), Texts{});
}

TEST(PlayerLifecycle, AFailedCreationStepReleasesEverything) {
  const struct {
    const char* name;
    void (*set_up)(FakeMpv&);
    const char* error;
    Texts calls;
  } kCases[] = {
      {"log messages refused", [](FakeMpv& f) { f.set_log_status(MPV_ERROR_INVALID_PARAMETER); },
       "invalid parameter", {"terminate_destroy", "dlclose"}},
      {"observation refused", [](FakeMpv& f) { f.set_observe_status(MPV_ERROR_PROPERTY_NOT_FOUND); },
       "property not found", {"terminate_destroy", "dlclose"}},
      {"no instance", [](FakeMpv& f) { f.set_create_fails(true); }, "mpv_create failed", {"dlclose"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FakeMpv fake;
    c.set_up(fake);
    EventRecorder recorder;
    base::Result<std::unique_ptr<Player>, std::string> player = Player::create(fake_inputs(fake, recorder));
    ASSERT_FALSE(player.has_value());
    EXPECT_EQ(player.error(), c.error);
    EXPECT_EQ(Journal::get().take({"terminate", "dlclose"}), c.calls);
  }
}

TEST(PlayerLifecycle, RefusedFixedPropertiesAreLoggedAndSkipped) {
  CapturedLog* log = CapturedLog::install();
  if (!log) GTEST_SKIP() << "another logger is installed in this process";
  FakeMpv fake;
  EventRecorder recorder;
  PlayerInputs inputs = fake_inputs(fake, recorder);
  inputs.fixed_properties = {{"no-such-property", "1"}, {"idle", "yes"}};
  log->take();
  base::Result<std::unique_ptr<Player>, std::string> player = Player::create(std::move(inputs));
  ASSERT_TRUE(player.has_value());
  EXPECT_EQ(log->take(base::LogLevel::Warn, player::kPlayerLogTarget),
            Texts{"mpv no-such-property=1: property not found"});
  EXPECT_EQ(Journal::get().take({"set"}), (Texts{"set no-such-property=1", "set idle=yes"}));
}

// Under an http_proxy the app refuses, FFmpeg is told a proxy that fails, set
// after the fixed properties (and so after the user's mpv.conf); a libmpv that
// will not take it gives no player, since none may reach the network past
// the verdict. A value the app uses, or none, the player reads as before.
TEST(PlayerLifecycle, UnderARefusedHttpProxyThePlayerIsToldAFailingOneOrDoesNotStart) {
  const std::string refused = "http://Quser:80/Qpass@127.0.0.1:3128";
  const std::string refusal =
      "the proxy in http_proxy is not used: its user name and password must write \"/\", \"?\", \"#\" and \"@\" as "
      "%2F, %3F, %23 and %40";
  const struct {
    const char* name;
    std::optional<std::string> http_proxy;
    bool libmpv_refuses;
    Texts set;  // the last properties set
    std::optional<std::string> error;
  } kCases[] = {
      {"refused", refused, false, {"set idle=yes", "set http-proxy=http://127.0.0.1:0"}, std::nullopt},
      {"refused, and libmpv will not take it", refused, true, {"set idle=yes", "set http-proxy=http://127.0.0.1:0"},
       "mpv http-proxy=http://127.0.0.1:0: property not found (needed because " + refusal + ")"},
      {"used", "http://jsmith:Winter2026@proxy.example:3128", true, {"set idle=yes"}, std::nullopt},
      {"unset", std::nullopt, true, {"set idle=yes"}, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const rig::ScopedEnv http_proxy("http_proxy", c.http_proxy);
    FakeMpv fake;
    if (c.libmpv_refuses) fake.set_refused_property("http-proxy");
    EventRecorder recorder;
    PlayerInputs inputs = fake_inputs(fake, recorder);
    inputs.fixed_properties = {{"idle", "yes"}};
    base::Result<std::unique_ptr<Player>, std::string> player = Player::create(std::move(inputs));
    EXPECT_EQ(player.has_value() ? std::nullopt : std::optional<std::string>(player.error()), c.error);
    // A player that does not start leaves nothing: no instance, no library.
    Texts calls = c.set;
    if (c.error) calls.insert(calls.end(), {"terminate_destroy", "dlclose"});
    EXPECT_EQ(Journal::get().take({"set ", "terminate", "dlclose"}), calls);
  }
}

TEST(PlayerStartup, TheStartedLineShowsMissingVersionsAsEmpty) {
  EXPECT_EQ(mpv_started_text("mpv 0.35.1", "5.1.9"), R"(mpv started version="mpv 0.35.1" ffmpeg=5.1.9)");
  EXPECT_EQ(mpv_started_text(std::nullopt, std::nullopt), R"(mpv started version="" ffmpeg=)");
}

TEST(PlayerStartup, FfmpegIsLookedForBesideLibmpv) {
  using Dirs = std::optional<std::vector<std::filesystem::path>>;
  EXPECT_EQ(ffmpeg_search_dirs("/usr/lib/x86_64-linux-gnu/libmpv.so.2"), Dirs({"/usr/lib/x86_64-linux-gnu"}));
  EXPECT_EQ(ffmpeg_search_dirs("libmpv.so.2"), Dirs({""}));
  EXPECT_EQ(ffmpeg_search_dirs("/libmpv.so.2"), Dirs({"/"}));
  EXPECT_EQ(ffmpeg_search_dirs("/"), std::nullopt);
  EXPECT_EQ(ffmpeg_search_dirs("lib/libmpv.so.2"), Dirs({std::filesystem::current_path() / "lib"}));
}

TEST(PlayerStartup, OnlyAnAc3DriverCountsAsAnEncoder) {
  const struct {
    const char* list;
    bool ac3;
  } kCases[] = {
      {R"([{"codec":"ac3","driver":"ac3","description":"ATSC A/52A"}])", true},
      {R"([{"driver":"aac"},{"driver":"ac3"}])", true},
      {R"([{"driver":"ac3_fixed"}])", false},
      {R"([{"codec":"ac3"}])", false},
      {R"([{"driver":3}, "ac3"])", false},
      {R"({"driver":"ac3"})", false},
      {"null", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(has_ac3_encoder(mpv::parse_property_json(c.list, mpv::PropertyKind::Json)), c.ac3);
  }
}

}  // namespace
}  // namespace palomerine::core::embedded
