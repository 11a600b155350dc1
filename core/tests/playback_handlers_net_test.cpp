// playback_handlers_net_test.cpp: the page's playback requests, through their
// handlers and the player's request thread, on this machine's real libmpv
// (null outputs) playing files from the loopback server; every effect is read
// back from libmpv.
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "base/src/ca_bundle.h"
#include "base/src/number_text.h"
#include "core/src/downloads/downloads_shared.h"
#include "core/src/embedded/embedded_controls.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/player_startup.h"
#include "core/src/embedded/settings_handler.h"
#include "core/src/embedded/shell_options.h"
#include "core/src/embedded/style_handler.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/player/control_handlers.h"
#include "core/src/player/load_handlers.h"
#include "core/src/player/stats_overlay.h"
#include "core/src/player/subtitle_add.h"
#include "core/tests/mpv_test_support.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"

namespace palomerine::core::player {
namespace {

using namespace std::chrono_literals;
using testing::EventRecorder;

// Gives each test its own loopback server and its own player, whose events go to recorder_. A test
// calls a handler, checks the failure it returns at once, then polls libmpv until the effect
// shows, because the work itself runs later on the player's thread. Failures found there cannot be
// returned any more, which is why the tests also expect recorder_.errors() to be empty at their
// end.
class PlayerOnServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string video = rig::fixture_path("h264_two_subtitles.mkv");
    const std::string other = rig::fixture_path("h264_aac.mkv");
    const std::string subtitles = rig::fixture_path("subtitles.srt");
    // Stops here when a fixture is missing, before a test could fail later with a less telling
    // load error.
    ASSERT_FALSE(video.empty() || other.empty() || subtitles.empty());
    server_.serve_file("/v.mkv", video);
    server_.serve_file("/other.mkv", other);
    server_.serve_file("/s.srt", subtitles);

    embedded::PlayerInputs inputs;
    inputs.library_path = testing::kRealLibmpv;
    inputs.options =
        embedded::player_options(std::filesystem::temp_directory_path() / "palomerine-no-mpv-config", false,
                                 base::first_certificate_bundle(base::certificate_candidates(nullptr)));
    // Null outputs let files play, with tracks and positions as usual, on a machine without a
    // display or a sound device.
    inputs.options.push_back({"vo", "null"});
    inputs.options.push_back({"ao", "null"});
    inputs.fixed_properties = embedded::player_fixed_properties();
    inputs.demuxer_default = 268'435'456;
    inputs.shader_path = "/nonexistent/upscaling.glsl";
    inputs.sink = recorder_.sink();
    base::Result<std::unique_ptr<embedded::Player>, std::string> created = embedded::Player::create(std::move(inputs));
    ASSERT_TRUE(created.has_value()) << created.error();
    player_ = std::move(created).value();
  }

  const mpv::MpvApi& api() const { return *player_->api; }
  const mpv::MpvCompat& compat() const { return api().compat(); }

  std::string text(const std::string& name) const {
    // An unreadable property gets a text that no expected value equals, so a failed read cannot
    // pass for an empty property.
    return embedded::read_string_property(api(), name).value_or("<unreadable>");
  }
  std::optional<double> number(const std::string& name) const {
    // Gives nullopt while libmpv has no value, as for time-pos before a file is loaded. Comparing
    // nullopt with a number is false, so callers can poll with a plain ==.
    std::optional<base::JsonValue> value = mpv::mpv_get_property(api(), name, mpv::PropertyKind::Double);
    if (!value || !std::holds_alternative<double>(value->value)) return std::nullopt;
    return std::get<double>(value->value);
  }
  // Waits until `ready` holds; the requests run on the player's own thread.
  static bool eventually(const std::function<bool()>& ready, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the deadline, so it is tried at least once even with a
    // timeout of zero.
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  bool property_is(const std::string& name, const std::string& value) {
    return eventually([&] { return text(name) == value; });
  }

  // Loads /v.mkv paused (so that positions stay put) and waits until it plays.
  void load_paused(bridge::LoadOptions load) {
    // The pause is requested before the load, so the file does not start to run in between.
    bridge::PlayerChanges pause;
    pause.paused = true;
    ASSERT_EQ(player_set(*player_, pause), std::nullopt);
    // Only an empty url is filled in; a test that sets its own keeps it.
    if (load.url.empty()) load.url = server_.url("/v.mkv");
    ASSERT_EQ(player_load(*player_, load, downloads_), std::nullopt);
    // A position alone is not enough: with start_ms set, the seek to the start may still be under
    // way, and a test would read a passing value.
    ASSERT_TRUE(eventually([&] { return number("time-pos").has_value() && text("seeking") == "no"; }))
        << "not loaded; errors: " << ::testing::PrintToString(recorder_.errors());
  }

  rig::TestHttpServer server_;
  downloads::DownloadsShared downloads_;
  EventRecorder recorder_;
  // Declared last and so destroyed first: the player goes while the recorder behind its sink, the
  // downloads and the server still exist.
  std::unique_ptr<embedded::Player> player_;
};

TEST_F(PlayerOnServer, ALoadSendsTheHeadersStartsAtThePositionAndChoosesByLanguage) {
  bridge::LoadOptions load;
  load.url = server_.url("/v.mkv");
  load.start_ms = 2000;
  load.audio_languages = {"fre"};
  load.subtitle_languages = {"fre"};
  // A comma also separates the entries of libmpv's header list, so "a,b" must not arrive as two
  // headers, and the backslash in p\,q must arrive as it was sent rather than be taken for an
  // escape.
  load.headers = {{"Referer", "http://page.example/watch?v=1"}, {"X-List", "a,b"}, {"X-Escaped", "p\\,q"}};
  load_paused(load);

  const double position = number("time-pos").value_or(-1);
  // 2000 ms is 2.0 s; the range allows for the frame the player lands on, yet excludes a start at
  // 0.
  EXPECT_GE(position, 1.9);
  EXPECT_LT(position, 2.5);
  EXPECT_EQ(text("aid"), "2");  // the French audio, not the first
  EXPECT_EQ(text("sid"), "2");  // the French subtitles, not the default German ones

  const std::vector<rig::RequestRecord> requests = server_.requests_for("/v.mkv");
  // Without this the loop below would pass with no request at all. libmpv may open the url more
  // than once, and each request must carry the headers.
  ASSERT_FALSE(requests.empty());
  for (const rig::RequestRecord& request : requests) {
    EXPECT_EQ(request.header("Referer"), "http://page.example/watch?v=1");
    EXPECT_EQ(request.header("X-List"), "a,b");
    EXPECT_EQ(request.header("X-Escaped"), "p\\,q");
  }
  EXPECT_EQ(recorder_.errors(), std::vector<std::string>{});
}

TEST_F(PlayerOnServer, SubtitleModesAndUpperCaseSchemes) {
  bridge::LoadOptions load;
  // Swaps only the scheme for upper case; host, port and path stay as the server gave them.
  load.url = "HTTP://" + server_.url("/v.mkv").substr(std::string("http://").size());
  load.subtitle_languages = {"fre"};
  load.subtitle_mode = bridge::SubtitleMode::None;
  load_paused(load);
  // The mode None wins over the language list, although "fre" would match a track.
  EXPECT_EQ(text("sid"), "no");
  // The path libmpv reports has the scheme in lower case again, so it was changed on the way from
  // the page's url.
  EXPECT_EQ(text("path"), server_.url("/v.mkv"));

  // Every libmpv plays a file in every mode; an older one gets its track
  // chosen by the player.
  load.subtitle_mode = bridge::SubtitleMode::Forced;
  EXPECT_EQ(player_load(*player_, load, downloads_), std::nullopt);
}

TEST_F(PlayerOnServer, PlayerSetChangesWhatMpvReports) {
  load_paused({});
  bridge::PlayerChanges changes;
  changes.volume = 0.42;
  changes.muted = true;
  changes.speed = 1.5;
  changes.audio = {bridge::TrackChoice::Kind::Track, "2"};
  changes.subtitle = {bridge::TrackChoice::Kind::Off, {}};
  changes.subtitle_delay_ms = -250;
  changes.fullscreen = true;
  ASSERT_EQ(player_set(*player_, changes), std::nullopt);
  // Fullscreen is the one change waited for; the reads below do not wait and so rely on the others
  // being set by the time it shows.
  ASSERT_TRUE(property_is("fullscreen", "yes"));
  // The page's volume runs on a scale where 1 is libmpv's 100, so 0.42 becomes 42. Delays change
  // from milliseconds to seconds: -250 becomes -0.25.
  EXPECT_EQ(number("volume"), 42.0);
  EXPECT_EQ(text("mute"), "yes");
  EXPECT_EQ(number("speed"), 1.5);
  EXPECT_EQ(text("aid"), "2");
  EXPECT_EQ(text("sid"), "no");
  EXPECT_EQ(number("sub-delay"), -0.25);
  // changes.paused was left unset, so the pause from load_paused must survive the request.
  EXPECT_EQ(text("pause"), "yes");

  // Emptied first, or the volume, speed and other fields from above would be sent again.
  changes = {};
  changes.paused = false;
  changes.subtitle = {bridge::TrackChoice::Kind::Track, "1"};
  ASSERT_EQ(player_set(*player_, changes), std::nullopt);
  EXPECT_TRUE(property_is("sid", "1"));
  EXPECT_TRUE(property_is("pause", "no"));

  changes = {};
  changes.subtitle = {bridge::TrackChoice::Kind::Track, "auto"};
  // libmpv itself knows "auto" as a value of sid, but a Track choice must name a track. The
  // refusal is returned at once, so nothing has to be waited for.
  EXPECT_EQ(player_set(*player_, changes), "track auto is not a track");
  EXPECT_EQ(recorder_.errors(), std::vector<std::string>{});
}

TEST_F(PlayerOnServer, StyleAndSettingsChangeWhatMpvReports) {
  bridge::Style style;
  style.fit = bridge::FitMode::Crop;
  style.subtitles.scale = 1.5;
  style.subtitles.bold = true;
  style.subtitles.color = "#FFFF00";
  style.subtitles.outline_color = "#80102030";
  style.subtitles.outline_size = 2.5;
  style.subtitles.shadow_size = 1;
  style.subtitles.font = bridge::FontFamily::Serif;
  style.subtitles.back_color = "#00000000";
  style.subtitles.override_mode = bridge::OverrideMode::Force;
  style.subtitles.position = 95.5;
  ASSERT_EQ(embedded::apply_subtitle_style(*player_, style), std::nullopt);
  // The player's thread sets the style in order, the scale last: once the
  // scale shows, every other property is set too.
  ASSERT_TRUE(eventually([&] { return number("sub-scale") == 1.5; }));
  // An older libmpv takes whole positions only.
  EXPECT_EQ(number("sub-pos"), compat().sub_pos_fraction ? 95.5 : 96.0);
  // Crop keeps the picture's shape and enlarges it until the window is filled: keepaspect stays on
  // and panscan goes to its full 1.0.
  EXPECT_EQ(text("keepaspect"), "yes");
  EXPECT_EQ(number("panscan"), 1.0);
  EXPECT_EQ(text("sub-ass-force-margins"), "yes");
  EXPECT_EQ(text("sub-bold"), "yes");
  // libmpv reports colours as #AARRGGBB, so #FFFF00, given without alpha, comes back opaque with
  // FF in front.
  EXPECT_EQ(text("sub-color"), "#FFFFFF00");
  const std::string outline = compat().sub_outline ? "sub-outline-" : "sub-border-";
  EXPECT_EQ(text(outline + "color"), "#80102030");
  EXPECT_EQ(number(outline + "size"), 2.5);
  EXPECT_EQ(number("sub-shadow-offset"), 1.0);
  // Newer libmpv releases keep one colour for the shadow and the background
  // ("sub-shadow-color" names "sub-back-color"), so the later one wins there.
  const std::string shadow = text("sub-shadow-color");
  EXPECT_TRUE(shadow == "#80102030" || shadow == text("sub-back-color")) << shadow;
  EXPECT_EQ(text("sub-font"), "serif");
  EXPECT_EQ(text("sub-ass-override"), "force");
  if (compat().sub_border_style) {
    EXPECT_EQ(text("sub-border-style"), "outline-and-shadow");
  }

  // The box: by its style where libmpv has one; else by the back colour,
  // which an older libmpv draws as a box whenever it shows.
  style.subtitles.back_color = "#C0202020";
  // The box goes on first and then off, because the style above left it off: each pass then waits
  // for a real change and cannot pass on an old value.
  for (const bool box : {true, false}) {
    SCOPED_TRACE(box ? "box" : "no box");
    style.subtitles.box = box;
    ASSERT_EQ(embedded::apply_subtitle_style(*player_, style), std::nullopt);
    if (compat().sub_border_style) {
      EXPECT_TRUE(property_is("sub-border-style", box ? "background-box" : "outline-and-shadow"));
      // Where the style decides about the box, the back colour stays set even while no box is
      // drawn.
      EXPECT_EQ(text("sub-back-color"), "#C0202020");
    } else {
      EXPECT_TRUE(property_is("sub-back-color", box ? "#C0202020" : "#00000000"));
    }
  }

  bridge::Settings settings;
  settings.hardware_decoding = false;
  settings.audio_channels = "stereo";
  settings.passthrough = {"ac3", "dts"};
  settings.audio_delay_ms = 120;
  settings.cache_mb = 400;
  embedded::apply_player_settings(*player_, settings);
  // The cache of 400 MB is split into a quarter behind the position and three quarters ahead, with
  // a MB of 1,000,000 bytes: 100,000,000 and 300,000,000. This property is the one waited for; the
  // reads below rely on the others being set by then.
  ASSERT_TRUE(eventually([&] { return number("demuxer-max-back-bytes") == 100'000'000.0; }));
  EXPECT_EQ(number("demuxer-max-bytes"), 300'000'000.0);
  EXPECT_EQ(text("hwdec"), "no");
  EXPECT_EQ(text("audio-channels"), "stereo");
  EXPECT_EQ(text("audio-spdif"), "ac3,dts");
  // 0.12 has no exact binary form, so a small rounding is allowed here, unlike for the -0.25 of
  // the subtitle delay.
  EXPECT_NEAR(number("audio-delay").value_or(0), 0.12, 1e-6);
  EXPECT_EQ(recorder_.errors(), std::vector<std::string>{});
}

TEST_F(PlayerOnServer, KeysQueueSeekAndStop) {
  load_paused({});
  // The player binds no keys of its own; a section of the test's makes one
  // key do something visible.
  ASSERT_EQ(mpv::mpv_run_command(api(), std::vector<std::string>{"define-section", "test-keys",
                                                                 "ctrl+x cycle mute\n", "force"}),
            std::nullopt);
  // A defined section takes no keys until it is enabled.
  ASSERT_EQ(mpv::mpv_run_command(api(), std::vector<std::string>{"enable-section", "test-keys"}), std::nullopt);
  // The key toggles, so the value before it is needed to know which one to wait for.
  const std::string muted = text("mute");
  ASSERT_EQ(embedded::player_key(*player_, "ctrl+x"), std::nullopt);
  EXPECT_TRUE(property_is("mute", muted == "yes" ? "no" : "yes"));
  // A name with a space is refused in the return value and never reaches libmpv as a key.
  EXPECT_EQ(embedded::player_key(*player_, "ctrl x"), "keypress takes one key name");

  player_seek(*player_, 3250);
  // 3250 ms is 3.25 s. The file is paused, so the position stays in this narrow range however late
  // the poll looks.
  EXPECT_TRUE(eventually([&] {
    const std::optional<double> position = number("time-pos");
    return position && *position > 3.2 && *position < 3.3;
  }));

  bridge::LoadOptions next;
  next.url = server_.url("/other.mkv");
  // Queues the file behind the current one instead of replacing it, hence the count of 2.
  next.append = true;
  ASSERT_EQ(player_load(*player_, next, downloads_), std::nullopt);
  EXPECT_TRUE(property_is("playlist-count", "2"));
  player_unqueue(*player_);
  EXPECT_TRUE(property_is("playlist-count", "1"));
  // Unqueueing drops the waiting entry only; the file that is playing stays.
  EXPECT_EQ(text("path"), server_.url("/v.mkv"));

  player_stop(*player_);
  EXPECT_TRUE(property_is("idle-active", "yes"));
  EXPECT_EQ(text("playlist-count"), "0");
  EXPECT_EQ(recorder_.errors(), std::vector<std::string>{});
}

// The external subtitle track with `title`, as "id lang selected"; "" when none.
std::string subtitle_track(const mpv::MpvApi& api, const std::string& title) {
  std::optional<base::JsonValue> list = mpv::mpv_get_property(api, "track-list", mpv::PropertyKind::Json);
  // An unreadable list counts as one without the track, so a caller that polls simply tries again.
  if (!list || !list->as_array()) return "";
  for (const base::JsonValue& track : *list->as_array()) {
    if (!track.as_object()) continue;
    // Declared inside the loop, so a track that lacks a field does not inherit it from the track
    // before.
    std::string id, lang, selected, found_title;
    for (const base::JsonMember& field : *track.as_object()) {
      if (const auto* whole = std::get_if<std::uint64_t>(&field.value.value); whole && field.key == "id") {
        id = base::integer_text(*whole);
      }
      if (field.key == "lang" && field.value.as_string()) lang = *field.value.as_string();
      if (field.key == "title" && field.value.as_string()) found_title = *field.value.as_string();
      if (field.key == "selected" && field.value.as_bool()) {
        selected = *field.value.as_bool() ? "selected" : "not selected";
      }
    }
    // The title alone decides and the first match wins, so each test needs titles that no other
    // track has. A missing field leaves its place empty.
    if (found_title == title) return id + " " + lang + " " + selected;
  }
  return "";
}

TEST_F(PlayerOnServer, SubtitlesAreAddedAndReplaced) {
  load_paused({});
  ASSERT_EQ(player_subtitle_add(*player_, server_.url("/s.srt"), "Added", "ita", std::nullopt, downloads_),
            std::nullopt);
  ASSERT_TRUE(eventually([&] { return !subtitle_track(api(), "Added").empty(); }));
  // The file brings two subtitle tracks of its own, so the added one gets id 3, and it is selected
  // without a further request.
  EXPECT_EQ(subtitle_track(api(), "Added"), "3 ita selected");
  EXPECT_EQ(text("sid"), "3");

  // The 3 names the track to replace, the one added above. The query makes this a different url
  // for the same file.
  ASSERT_EQ(player_subtitle_add(*player_, server_.url("/s.srt") + "?again", "Again", "spa", 3, downloads_),
            std::nullopt);
  ASSERT_TRUE(eventually([&] { return !subtitle_track(api(), "Again").empty(); }));
  EXPECT_EQ(subtitle_track(api(), "Added"), "");  // removed first: libmpv may give its id to the new one
  // Compared with sid rather than with a fixed number, since the new track's id depends on whether
  // libmpv uses 3 again.
  EXPECT_EQ(subtitle_track(api(), "Again"), text("sid") + " spa selected");

  EXPECT_EQ(player_subtitle_add(*player_, "ftp://127.0.0.1/s.srt", "x", "en", std::nullopt, downloads_),
            "only http(s) urls and downloads play");
  EXPECT_EQ(recorder_.errors(), std::vector<std::string>{});
}

TEST_F(PlayerOnServer, StatsPagesOnlyWhereTheScriptKeepsThemShown) {
  load_paused({});
  const base::Failure shown = player_stats_overlay(*player_, "2");
  if (compat().stats_page_toggles) {
    EXPECT_EQ(shown, std::nullopt);
    // No page given means that the page on show is taken away.
    EXPECT_EQ(player_stats_overlay(*player_, std::nullopt), std::nullopt);
  } else {
    EXPECT_EQ(shown, "stats pages are not available in this mpv");
  }
  // Checked on every libmpv: an unknown page is reported as such even where stats pages are not
  // available.
  EXPECT_EQ(player_stats_overlay(*player_, "4"), "no such stats page");
  // The bindings ran (or nothing was sent): no failure came back.
  player_stop(*player_);
  // The stop runs after the requests made before it, so once the player is idle a failure of
  // theirs would already be in the recorder.
  EXPECT_TRUE(property_is("idle-active", "yes"));
  EXPECT_EQ(recorder_.errors(), std::vector<std::string>{});
}

}  // namespace
}  // namespace palomerine::core::player
