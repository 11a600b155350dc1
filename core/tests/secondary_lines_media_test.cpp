// secondary_lines_media_test.cpp: the followed track's lines read from the
// real libmpv's secondary subtitle (null outputs) while a file made by ffmpeg
// plays from the loopback server, on whichever way this libmpv offers, and the
// user's subtitle delay left alone.
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "core/src/embedded/subtitles/secondary_lines.h"
#include "core/src/embedded/subtitles/subtitle_lines.h"
#include "core/src/player/subtitle_add.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"

namespace palomerine::core::embedded {
namespace {

using namespace std::chrono_literals;
using Line = std::pair<long long, long long>;

// The lines the page was sent, in whole milliseconds, and how many events.
class LinesSink {
 public:
  // Called by the player's sink with every event, on its threads.
  void take(const bridge::Outbound& event) const {
    const auto* lines = std::get_if<bridge::Outbound::PlayerSubtitleLines>(&event.value);
    if (!lines) return;
    std::lock_guard lock(state_->mutex);
    ++state_->events;
    for (const bridge::TimeRange& range : lines->lines) {
      state_->lines.emplace_back(std::llround(range.start_ms), std::llround(range.end_ms));
    }
    state_->changed.notify_all();
  }
  // The lines once `count` have come (or 20 s pass).
  std::vector<Line> wait_for(std::size_t count) const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait_for(lock, 20s, [&] { return state_->lines.size() >= count; });
    return state_->lines;
  }
  std::size_t events() const {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Line> lines;
    std::size_t events = 0;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Whether mpv's demuxer has read the file to its end, so every packet of the
// selected tracks is in its cache.
bool cache_holds_the_end(const Player& player) {
  const std::optional<base::JsonValue> state =
      mpv::mpv_get_property(*player.api, "demuxer-cache-state", mpv::PropertyKind::Json);
  if (!state || !state->as_object()) return false;
  for (const base::JsonMember& member : *state->as_object()) {
    if (member.key == "eof") return member.value.as_bool() && *member.value.as_bool();
  }
  return false;
}

bool reading_armed_later(const Player& player) {
  std::lock_guard lock(player.subtitle_index->mutex);
  const auto& deadline = player.subtitle_index->fields.scan_deadline;
  return deadline && *deadline > std::chrono::steady_clock::now() + 10s;
}

// Polls `done` every 20 ms for up to 10 s.
template <class Done>
bool eventually(Done done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

double number_property(const Player& player, const char* name) {
  const std::optional<base::JsonValue> value = mpv::mpv_get_property(*player.api, name, mpv::PropertyKind::Double);
  const double* number = value ? std::get_if<double>(&value->value) : nullptr;
  return number ? *number : -999;
}

void set(const Player& player, const char* name, const char* value) {
  EXPECT_EQ(mpv::mpv_set_property(*player.api, name, value), std::nullopt) << name;
}

// A player, paused at speed 2, whose events reach both.
std::unique_ptr<Player> start_paused_player(testing::TimedRecorder& recorder, const LinesSink& lines) {
  return testing::start_real_player(testing::real_player_inputs(
      [events = recorder.sink(), lines](bridge::Outbound event) {
        lines.take(event);
        events(std::move(event));
      },
      {{"pause", "yes"}, {"speed", "2"}}));
}

// The file's French track (the second) followed as the lines request does it
// for a track the index does not serve, with the user's subtitles 0.25 s late.
// The file comes over HTTP, as the page's videos do: mpv then caches it ahead,
// and stepping the secondary subtitle reaches every line in that cache. (From
// a local file mpv reads about a second ahead, and a stepped reading finds
// only the lines within it; the rest are taken as they play.)
TEST(SecondaryLinesOnLibmpv, TheTracksLinesReachThePageAndTheUsersDelayStays) {
  rig::TestHttpServer server;
  server.serve_file("/two.mkv", rig::fixture_path("h264_two_subtitles.mkv"));
  testing::TimedRecorder recorder;
  LinesSink lines;
  std::unique_ptr<Player> player = start_paused_player(recorder, lines);
  ASSERT_TRUE(player);
  const bool steps = steps_secondary_subtitle(player->api->compat());
  set(*player, "secondary-sub-visibility", "no");
  set(*player, "secondary-sid", "2");
  testing::load_file(*player, server.url("/two.mkv"));
  ASSERT_TRUE(recorder.wait_for("player-event", "restart"));
  set(*player, "sub-delay", "0.25");
  ASSERT_TRUE(eventually([&] { return cache_holds_the_end(*player); }));
  {
    std::lock_guard lock(player->subtitle_index->mutex);
    player->subtitle_index->fields.lines_track = "2";
    player->subtitle_index->fields.scan_deadline = std::chrono::steady_clock::now();
  }
  // Stepping needs no playback: the reading sends the three lines at once.
  if (!steps) set(*player, "pause", "no");

  // 0.5-1.5 s, 2-3.25 s and 3.5-4.5 s in the source; where ffmpeg starts the
  // muxed streams differs between its releases, so they are compared from
  // the first line's start.
  std::vector<Line> got = lines.wait_for(3);
  ASSERT_EQ(got.size(), 3u);
  const long long first = std::min({got[0].first, got[1].first, got[2].first});
  std::set<Line> relative;
  for (const auto& [start, end] : got) relative.emplace(start - first, end - first);
  EXPECT_EQ(relative, (std::set<Line>{{0, 1000}, {1500, 2750}, {3000, 4000}}));
  EXPECT_EQ(number_property(*player, "sub-delay"), 0.25);

  if (steps) {
    EXPECT_EQ(lines.events(), 1u);
    EXPECT_TRUE(eventually([&] { return reading_armed_later(*player); }));  // the next reading
    EXPECT_EQ(number_property(*player, "secondary-sub-delay"), 0);
    // A reading that finds nothing new sends nothing.
    {
      std::lock_guard lock(player->subtitle_index->mutex);
      player->subtitle_index->fields.scan_deadline = std::chrono::steady_clock::now();
    }
    EXPECT_TRUE(eventually([&] { return reading_armed_later(*player); }));
    EXPECT_EQ(lines.events(), 1u);
    EXPECT_EQ(number_property(*player, "secondary-sub-delay"), 0);
  }

  // Followed no more: the file plays on (from the start again) and nothing is sent.
  {
    std::lock_guard lock(player->subtitle_index->mutex);
    player->subtitle_index->fields.lines_track.reset();
    player->subtitle_index->fields.scan_deadline.reset();
    player->subtitle_index->fields.sent_lines.clear();
  }
  const std::size_t events = lines.events();
  const std::size_t from = recorder.events().size();
  set(*player, "pause", "no");
  ASSERT_EQ(mpv::mpv_run_command(*player->api, std::vector<std::string>{"seek", "0", "absolute"}), std::nullopt);
  ASSERT_TRUE(recorder.wait_for("player-event", "restart", 10s, from));
  std::this_thread::sleep_for(1500ms);  // past the first line, at speed 2
  EXPECT_EQ(lines.events(), events);
  EXPECT_EQ(number_property(*player, "sub-delay"), 0.25);
}

// A subtitle file the user adds becomes the primary subtitle. mpv decodes no
// track as both primary and secondary, so following it reads the primary
// subtitle's lines as they play.
TEST(SecondaryLinesOnLibmpv, FollowingThePrimaryTrackReadsItsLinesAsTheyPlay) {
  testing::TimedRecorder recorder;
  LinesSink lines;
  std::unique_ptr<Player> player = start_paused_player(recorder, lines);
  ASSERT_TRUE(player);
  testing::load_file(*player, rig::fixture_path("h264_aac.mkv"));
  ASSERT_TRUE(recorder.wait_for("player-event", "restart"));
  player::player_add_subtitle_file(*player, rig::fixture_path("subtitles.srt"), "Added");
  ASSERT_TRUE(recorder.wait_for("player-state", R"("subtitle":"1")"));

  ASSERT_EQ(player_subtitle_lines(*player, std::string("1")), std::nullopt);
  set(*player, "pause", "no");
  const std::vector<Line> got = lines.wait_for(3);
  EXPECT_EQ(std::set<Line>(got.begin(), got.end()), (std::set<Line>{{500, 1500}, {2000, 3250}, {3500, 4500}}));
  EXPECT_EQ(testing::property_text(*player, "sid"), "1");
}

}  // namespace
}  // namespace palomerine::core::embedded
