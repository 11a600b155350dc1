// player_events_media_test.cpp: the events of the embedded player while the
// real libmpv (null outputs) plays files made by ffmpeg, and what its event
// thread does to libmpv by itself.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "core/src/downloads/downloads_shared.h"
#include "core/src/player/load_handlers.h"
#include "core/src/player/player_log.h"
#include "core/src/player/track_readers.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/fixtures.h"

namespace palomerine::core::embedded {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;
using testing::TimedEvent;
using testing::TimedRecorder;

std::vector<std::string> of_tag(const std::vector<TimedEvent>& events, std::string_view tag) {
  std::vector<std::string> kept;
  for (const TimedEvent& event : events) {
    if (event.tag == tag) kept.push_back(event.json);
  }
  return kept;
}

// The last of `tag`'s lists that is not empty: libmpv may report a list's
// change after the playback restart, and may empty it again before the end.
std::string last_filled(const std::vector<TimedEvent>& events, std::string_view tag) {
  std::string last;
  for (const std::string& json : of_tag(events, tag)) {
    if (json.find("[]") == std::string::npos) last = json;
  }
  return last;
}

std::size_t position_of(const std::vector<TimedEvent>& events, std::string_view json) {
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].json == json) return i;
  }
  return events.size();
}

// Polls until the property reads `expected`; its last text otherwise.
std::string wait_for_property(const Player& player, const char* name, const std::string& expected) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text = testing::property_text(player, name);
    if (text == expected) break;
    std::this_thread::sleep_for(25ms);
  }
  return text;
}

TEST(PlayerEventsOnLibmpv, AFileReportsLoadingTracksChaptersStateAndItsEnd) {
  CapturedLog* log = CapturedLog::install();
  if (log) log->take();
  const std::string file = rig::fixture_path("chapters_subtitles.mkv");
  ASSERT_FALSE(file.empty());
  TimedRecorder recorder;
  std::unique_ptr<Player> player = testing::start_real_player(testing::real_player_inputs(recorder.sink()));
  ASSERT_TRUE(player);
  testing::load_file(*player, file);
  ASSERT_TRUE(recorder.wait_for("player-event", "restart"));
  // The event thread keeps the track list for the subtitle index before it
  // sends it on; libmpv may report the list after the restart.
  ASSERT_TRUE(recorder.wait_for("player-tracks", "hdmv_pgs_subtitle"));
  {
    // The subtitle tracks inside the file, for the subtitle index.
    std::lock_guard lock(player->subtitle_index->mutex);
    EXPECT_EQ(player->subtitle_index->fields.subtitle_tracks,
              (std::vector<player::SubtitleTrackRef>{{"1", false}, {"2", true}}));
  }
  ASSERT_TRUE(recorder.wait_for("player-ended"));
  player.reset();

  // Up to the end: what comes after it (empty lists, idle) may or may not
  // have arrived before the release.
  std::vector<TimedEvent> events = recorder.events();
  events.erase(std::find_if(events.begin(), events.end(), [](const TimedEvent& e) { return e.tag == "player-ended"; }) + 1,
               events.end());
  // The player's own steps, in order, the end last.
  const std::size_t start = position_of(events, R"({"type":"player-event","name":"start"})");
  const std::size_t loaded = position_of(events, R"({"type":"player-event","name":"loaded"})");
  const std::size_t restart = position_of(events, R"({"type":"player-event","name":"restart"})");
  ASSERT_LT(restart, events.size());
  EXPECT_LT(start, loaded);
  EXPECT_LT(loaded, restart);
  EXPECT_EQ(of_tag(events, "player-ended"),
            (std::vector<std::string>{R"({"type":"player-ended","reason":"eof","error":null})"}));

  // The lists the file has, whenever during playback they were reported.
  EXPECT_EQ(last_filled(events, "player-tracks"),
            R"({"type":"player-tracks","tracks":[)"
            R"({"id":"1","type":"audio","codec":"aac","default":false,"forced":false,"hearingImpaired":false,)"
            R"("visualImpaired":false,"external":false},)"
            R"({"id":"1","type":"subtitle","language":"eng","codec":"subrip","default":true,"forced":false,)"
            R"("hearingImpaired":false,"visualImpaired":false,"external":false},)"
            R"({"id":"2","type":"subtitle","language":"ger","codec":"hdmv_pgs_subtitle","default":false,)"
            R"("forced":false,"hearingImpaired":false,"visualImpaired":false,"external":false}]})");
  EXPECT_EQ(last_filled(events, "player-chapters"),
            R"({"type":"player-chapters","chapters":[{"title":"Opening","startMs":0.0},)"
            R"({"title":"Second part","startMs":2000.0}]})");
  // Positions: no closer than the throttle lets them, up to the end.
  std::vector<const TimedEvent*> positions;
  for (const TimedEvent& event : events) {
    if (event.json.find("\"positionMs\"") != std::string::npos) positions.push_back(&event);
  }
  ASSERT_GE(positions.size(), 5u);
  for (std::size_t i = 1; i < positions.size(); ++i) {
    EXPECT_GE(positions[i]->at - positions[i - 1]->at, 200ms) << positions[i]->json;
  }
  EXPECT_GT(std::stod(positions.back()->json.substr(positions.back()->json.find(':', 24) + 1)), 4000.0);

  if (log) {
    const std::vector<std::string> lines = log->take(base::LogLevel::Info, player::kPlayerLogTarget);
    std::vector<std::string> playing;
    for (const std::string& line : lines) {
      if (line.rfind("playing ", 0) == 0) playing.push_back(line);
    }
    ASSERT_EQ(playing.size(), 1u);
    std::cout << playing[0] << "\n";
    EXPECT_EQ(playing[0].rfind("playing video=h264 size=320x240 hwdec=no colour=", 0), 0u) << playing[0];
    EXPECT_NE(playing[0].find(" audio=aac channels=2 duration=0:00:05"), std::string::npos) << playing[0];
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ended reason=eof"), lines.end());
  }
}

TEST(PlayerEventsOnLibmpv, AnHdrVideoReportsItsColourOnce) {
  CapturedLog* log = CapturedLog::install();
  if (log) log->take();
  const std::string file = rig::fixture_path("hevc_main10_hdr10.mkv");
  ASSERT_FALSE(file.empty());
  TimedRecorder recorder;
  std::unique_ptr<Player> player = testing::start_real_player(testing::real_player_inputs(recorder.sink()));
  ASSERT_TRUE(player);
  testing::load_file(*player, file);
  ASSERT_TRUE(recorder.wait_for("player-ended"));
  player.reset();
  // Gamma and primaries change one after the other; the page hears of the
  // pair once (and of its end, when that is seen before the release).
  std::vector<std::string> colours = of_tag(recorder.events(), "video-colour");
  ASSERT_FALSE(colours.empty());
  EXPECT_EQ(colours[0], R"({"type":"video-colour","gamma":"pq","primaries":"bt.2020"})");
  colours.erase(colours.begin());
  EXPECT_LE(colours.size(), 1u);
  for (const std::string& colour : colours) {
    EXPECT_EQ(colour, R"({"type":"video-colour","gamma":null,"primaries":null})");
  }
  if (log) {
    for (const std::string& line : log->take(base::LogLevel::Info, player::kPlayerLogTarget)) {
      if (line.rfind("playing ", 0) != 0) continue;
      std::cout << line << "\n";
      EXPECT_NE(line.find(" colour=pq/bt.2020 "), std::string::npos) << line;
      EXPECT_NE(line.find(" audio=none channels=none duration=0:00:02"), std::string::npos) << line;
    }
  }
}

TEST(PlayerEventsOnLibmpv, PictureSubtitlesKeepTheirOwnSize) {
  const std::string file = rig::fixture_path("chapters_subtitles.mkv");
  ASSERT_FALSE(file.empty());
  TimedRecorder recorder;
  std::unique_ptr<Player> player = testing::start_real_player(testing::real_player_inputs(recorder.sink()));
  ASSERT_TRUE(player);
  // The style handler's part: the page's scale, recorded and set.
  {
    std::lock_guard lock(player->subtitle_scale->mutex);
    player->subtitle_scale->value.requested_scale = 1.5;
  }
  request_channel_send(*player, PlayerRequest::Set{"sub-scale", "1.5"});
  request_channel_send(*player, PlayerRequest::Set{"pause", "yes"});
  testing::load_file(*player, file);
  ASSERT_TRUE(recorder.wait_for("player-event", "loaded"));

  request_channel_send(*player, PlayerRequest::Set{"sid", "2"});  // PGS
  EXPECT_EQ(wait_for_property(*player, "sub-scale", "1.000000"), "1.000000");
  request_channel_send(*player, PlayerRequest::Set{"sid", "1"});  // SubRip
  EXPECT_EQ(wait_for_property(*player, "sub-scale", "1.500000"), "1.500000");
  request_channel_send(*player, PlayerRequest::Set{"sid", "2"});
  EXPECT_EQ(wait_for_property(*player, "sub-scale", "1.000000"), "1.000000");
  request_channel_send(*player, PlayerRequest::Set{"sid", "no"});
  EXPECT_EQ(wait_for_property(*player, "sub-scale", "1.500000"), "1.500000");
  EXPECT_TRUE(recorder.wait_for("player-state", R"("subtitle":null)"));
}

// The MP4 fixture with a Dolby Vision configuration (profile 8.1, "dvcC") in
// its sample description. ffmpeg cannot write one; the box goes in by hand.
// The movie box sits after the media data, so no chunk offset moves.
std::string with_dolby_vision(const std::string& mp4) {
  const std::string dvcc = std::string("\0\0\0\x20" "dvcC", 8) + std::string("\x01\x00\x10\x35\x10", 5) + std::string(19, '\0');
  std::string file = mp4;
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t(std::uint8_t(file[at])) << 24 | std::uint32_t(std::uint8_t(file[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(file[at + 2])) << 8 | std::uint32_t(std::uint8_t(file[at + 3]));
  };
  // The box of `type` among the children in [from, to), by its header offset.
  const auto find = [&](std::size_t from, std::size_t to, const char* type) -> std::size_t {
    for (std::size_t at = from; at + 8 <= to;) {
      const std::uint32_t size = be32(at);
      if (size < 8 || size > to - at) break;
      if (file.compare(at + 4, 4, type) == 0) return at;
      at += size;
    }
    ADD_FAILURE() << "no " << type;
    return std::string::npos;
  };
  std::vector<std::size_t> path;
  std::size_t box = find(0, file.size(), "moov");
  if (box == std::string::npos) return {};
  EXPECT_LT(find(0, file.size(), "mdat"), box) << "the movie box must come last";
  path.push_back(box);
  for (const char* type : {"trak", "mdia", "minf", "stbl", "stsd"}) {
    const std::size_t parent = path.back();
    box = find(parent + 8, parent + be32(parent), type);
    if (box == std::string::npos) return {};
    path.push_back(box);
  }
  path.push_back(path.back() + 16);  // the first sample entry, after version, flags and count
  const std::size_t entry = path.back();
  EXPECT_EQ(file.substr(entry + 4, 4), "hvc1");
  file.insert(entry + be32(entry), dvcc);
  for (std::size_t at : path) {
    const std::uint32_t size = be32(at) + static_cast<std::uint32_t>(dvcc.size());
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<char>(size >> (24 - 8 * i));
  }
  return file;
}

TEST(PlayerEventsOnLibmpv, DolbyVisionIsHiddenWhenThePageTurnedItOff) {
  const std::string source = rig::fixture_path("hevc_hvc1_pq.mp4");
  ASSERT_FALSE(source.empty());
  const std::string patched = with_dolby_vision(rig::read_file(source));
  ASSERT_FALSE(patched.empty());
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("palomerine-dovi-" + std::to_string(::getpid()) + ".mp4");
  std::ofstream(file, std::ios::binary) << patched;

  TimedRecorder recorder;
  std::unique_ptr<Player> player = testing::start_real_player(testing::real_player_inputs(recorder.sink()));
  ASSERT_TRUE(player);
  std::cout << mpv::compat_summary(player->api->compat()) << "\n";
  player->settings->dovi_enabled.store(false);
  request_channel_send(*player, PlayerRequest::Set{"pause", "yes"});
  testing::load_file(*player, file.string());
  ASSERT_TRUE(recorder.wait_for("player-event", "loaded"));
  EXPECT_NE(testing::property_text(*player, "vf").find("@palomerine-dovi"), std::string::npos)
      << testing::property_text(*player, "vf");

  // The next file, without Dolby Vision, plays unfiltered.
  testing::load_file(*player, rig::fixture_path("hevc.mkv"));
  const std::string loaded = R"({"type":"player-event","name":"loaded"})";
  for (int i = 0; i < 400 && std::ranges::count(of_tag(recorder.events(), "player-event"), loaded) < 2; ++i) {
    std::this_thread::sleep_for(25ms);
  }
  ASSERT_EQ(std::ranges::count(of_tag(recorder.events(), "player-event"), loaded), 2);
  EXPECT_EQ(testing::property_text(*player, "vf").find("@palomerine-dovi"), std::string::npos)
      << testing::property_text(*player, "vf");
  player.reset();
  std::filesystem::remove(file);
}

// Without a sound device libmpv ends every file as failed ("audio output
// initialization failed"), even when its picture played to the end: that is
// the file's natural end. A file that had only sound to play did fail.
TEST(PlayerEventsOnLibmpv, AFileThatPlayedToTheEndWithoutSoundEndsAtItsEnd) {
  CapturedLog* log = CapturedLog::install();
  const struct {
    const char* fixture;
    const char* ended;
  } kCases[] = {
      {"h264_aac.mkv", R"({"type":"player-ended","reason":"eof","error":null})"},
      {"aac.m4a", R"({"type":"player-ended","reason":"error","error":"audio output initialization failed"})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    if (log) log->take();
    const std::string file = rig::fixture_path(c.fixture);
    ASSERT_FALSE(file.empty());
    TimedRecorder recorder;
    // A sound output that cannot open on any machine; the picture plays fast.
    std::unique_ptr<Player> player = testing::start_real_player(testing::real_player_inputs(
        recorder.sink(), {{"ao", "alsa"}, {"audio-device", "alsa/palomerine-no-such-device"}, {"speed", "4"}}));
    ASSERT_TRUE(player);
    testing::load_file(*player, file);
    ASSERT_TRUE(recorder.wait_for("player-ended", "", 30s));
    EXPECT_EQ(of_tag(recorder.events(), "player-ended"), std::vector<std::string>{c.ended});
    if (!log) continue;
    const std::vector<std::string> warnings = log->take(base::LogLevel::Warn, player::kPlayerLogTarget);
    const bool noted = std::find(warnings.begin(), warnings.end(),
                                 "played to the end without sound: audio output initialization failed") !=
                       warnings.end();
    EXPECT_EQ(noted, std::string_view(c.ended).find("eof") != std::string_view::npos);
  }
}

// "forced" shows the file's forced track, "always" some track although none
// is in the page's language, whatever this libmpv can choose by itself.
TEST(PlayerEventsOnLibmpv, SubtitleModesChooseTheirTrack) {
  const struct {
    const char* fixture;
    bridge::SubtitleMode mode;
    std::vector<std::string> languages;
  } kCases[] = {
      {"mkvmerge.mkv", bridge::SubtitleMode::Forced, {}},
      {"h264_two_subtitles.mkv", bridge::SubtitleMode::Always, {"jpn"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    const std::string file = rig::fixture_path(c.fixture);
    ASSERT_FALSE(file.empty());
    downloads::DownloadsShared downloads;
    downloads.files["job"] = {file, {}, true};
    TimedRecorder recorder;
    std::unique_ptr<Player> player = testing::start_real_player(testing::real_player_inputs(recorder.sink()));
    ASSERT_TRUE(player);
    bridge::LoadOptions load;
    load.url = file;
    load.subtitle_mode = c.mode;
    load.subtitle_languages = c.languages;
    ASSERT_EQ(player::player_load(*player, load, downloads), std::nullopt);
    ASSERT_TRUE(recorder.wait_for("player-event", "restart"));
    const std::optional<base::JsonValue> tracks = mpv::mpv_get_property(*player->api, "track-list", mpv::PropertyKind::Json);
    ASSERT_TRUE(tracks.has_value());
    std::string wanted;  // "forced": the forced track; "always": any
    for (const bridge::Track& track : player::track_from_node(*tracks)) {
      if (track.type == "subtitle" && track.forced) wanted = track.id;
    }
    const std::string sid = testing::property_text(*player, "sid");
    if (c.mode == bridge::SubtitleMode::Forced) {
      ASSERT_FALSE(wanted.empty());
      EXPECT_EQ(sid, wanted);
    } else {
      EXPECT_NE(sid, "no");
      EXPECT_NE(sid, "<unreadable>");
    }
  }
}

}  // namespace
}  // namespace palomerine::core::embedded
