// event_thread_test.cpp: "mpv-events" on the stand-in libmpv, fed with
// queued events: what reaches the page, and what the thread does to libmpv
// by itself (Dolby Vision filter, subtitle scale).
#include "core/src/embedded/event_thread.h"

#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "core/src/embedded/event_loop.h"

#include "core/src/bridge/outbound_json.h"
#include "core/src/mpv/mpv_instance.h"
#include "core/tests/mpv_test_support.h"

namespace palomerine::core::embedded {
namespace {

using namespace std::chrono_literals;
using testing::EventRecorder;
using testing::FakeMpv;
using testing::Journal;
using Texts = std::vector<std::string>;

// Reply ids of the watched properties the tests change.
constexpr std::uint64_t kTimePos = 0;
constexpr std::uint64_t kPause = 3;
constexpr std::uint64_t kSid = 12;
constexpr std::uint64_t kTrackList = 13;
constexpr std::uint64_t kGamma = 1002;
constexpr std::uint64_t kPrimaries = 1003;
constexpr std::uint64_t kAspect = 1004;
constexpr std::uint64_t kAudioSpdif = 1005;

class EventThreadOnFake : public ::testing::Test {
 protected:
  void SetUp() override {
    base::Result<mpv::SharedMpvApi, std::string> started = mpv::start_mpv(fake_.path(), {});
    ASSERT_TRUE(started.has_value()) << started.error();
    start_.api = started.value();
    start_.sink = recorder_.sink();
    start_.stop = std::make_shared<std::atomic<bool>>(false);
    start_.settings = std::make_shared<player::PlayerSettings>();
    start_.subtitle_scale = std::make_shared<player::SubtitleScale>();
    start_.subtitle_index = std::make_shared<SubtitleIndexState>();
    start_.shader_path = "/nonexistent/upscaling.glsl";
    Journal::get().take();
  }
  void TearDown() override { stop(); }

  void run() {
    start_.stop->store(false);
    thread_ = std::thread([start = start_] { run_mpv_events_thread(start); });
  }
  // Stops the thread the way the player's release does.
  void stop() {
    if (!thread_.joinable()) return;
    start_.stop->store(true);
    start_.api->fn().wakeup(start_.api->handle());
    thread_.join();
  }
  // Runs until `count` events arrived (or a time-out), then stops; the events as JSON.
  Texts run_until(std::size_t count) {
    run();
    wait_for(count);
    stop();
    return texts();
  }
  void wait_for(std::size_t count) {
    EXPECT_TRUE(recorder_.wait_for(count, 5s)) << "only " << recorder_.events().size() << " events";
  }
  Texts texts() const {
    Texts out;
    for (const bridge::Outbound& event : recorder_.events()) out.push_back(bridge::outbound_to_json(event));
    return out;
  }
  // A change of a string property, as libmpv reports it.
  void change(const char* name, std::uint64_t reply, const char* text) {
    fake_.push_property(name, reply, MPV_FORMAT_STRING, text);
  }
  // The commands and property assignments the thread made.
  static Texts calls() { return Journal::get().take({"command", "set "}); }

  FakeMpv fake_;
  EventRecorder recorder_;
  EventThreadStart start_;
  std::thread thread_;
};

TEST_F(EventThreadOnFake, FileEventsReachThePageInOrder) {
  fake_.set_string("aid", "1");
  fake_.set_string("sid", "no");
  fake_.push_event(MPV_EVENT_START_FILE);
  fake_.push_event(MPV_EVENT_VIDEO_RECONFIG);  // skipped
  fake_.push_event(MPV_EVENT_FILE_LOADED);
  fake_.push_event(MPV_EVENT_SEEK);
  fake_.push_event(MPV_EVENT_PLAYBACK_RESTART);
  fake_.push_end_file(MPV_END_FILE_REASON_EOF, 0);
  EXPECT_EQ(run_until(6), (Texts{
                              R"({"type":"player-event","name":"start"})",
                              R"({"type":"player-state","audio":"1"})",
                              R"({"type":"player-state","subtitle":null})",
                              R"({"type":"player-event","name":"loaded"})",
                              R"({"type":"player-event","name":"restart"})",
                              R"({"type":"player-ended","reason":"eof","error":null})",
                          }));
}

TEST_F(EventThreadOnFake, AFailedFileEndsWithTheCauseTheLogShowed) {
  testing::CapturedLog* log = testing::CapturedLog::install();
  if (log) log->take();
  fake_.push_event(MPV_EVENT_START_FILE);
  fake_.push_log("ffmpeg", "error", "http: HTTP error 404 Not Found\n");
  fake_.push_log("ffmpeg", "error", "http: HTTP error 500 Internal Server Error\n");
  fake_.push_end_file(MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED);
  // The next file starts clean: its end has no error, so no cause either.
  fake_.push_event(MPV_EVENT_START_FILE);
  fake_.push_log("ffmpeg", "error", "http: HTTP error 403 Forbidden\n");
  fake_.push_end_file(MPV_END_FILE_REASON_EOF, 0);
  fake_.push_event(MPV_EVENT_START_FILE);
  fake_.push_end_file(MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED);
  EXPECT_EQ(run_until(6),
            (Texts{
                R"({"type":"player-event","name":"start"})",
                R"({"type":"player-ended","reason":"error","error":"fake failure","status":404,)"
                R"("cause":"HTTP error 404 Not Found"})",
                R"({"type":"player-event","name":"start"})",
                R"({"type":"player-ended","reason":"eof","error":null})",
                R"({"type":"player-event","name":"start"})",
                R"({"type":"player-ended","reason":"error","error":"fake failure"})",
            }));
  if (!log) return;
  Texts lines;
  for (const testing::LogRecord& record : log->take()) {
    lines.push_back(std::string(base::log_level_name(record.level)) + " " + record.target + " " + record.message);
  }
  // Every message already waiting when a file ends is written before its end
  // line: libmpv hands out queued events first, so the thread cannot tell
  // which file a waiting message belongs to.
  EXPECT_EQ(lines, (Texts{
                       "ERROR mpv [ffmpeg] http: HTTP error 404 Not Found",
                       "ERROR mpv [ffmpeg] http: HTTP error 500 Internal Server Error",
                       "ERROR mpv [ffmpeg] http: HTTP error 403 Forbidden",
                       R"(WARN palomerine_desktop_core::player ended reason=error error="fake failure")",
                       "INFO palomerine_desktop_core::player ended reason=eof",
                       R"(WARN palomerine_desktop_core::player ended reason=error error="fake failure")",
                   }));
}

TEST_F(EventThreadOnFake, MessagesLibmpvHandsOutAfterTheEndStillGiveItsCause) {
  // libmpv's order when the thread is slow: queued events first, then the
  // log messages written meanwhile.
  fake_.push_event(MPV_EVENT_START_FILE);
  fake_.push_end_file(MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED);
  fake_.push_property("idle-active", 6, MPV_FORMAT_FLAG, nullptr, 1);
  fake_.push_event(MPV_EVENT_IDLE);  // skipped
  fake_.push_log("ffmpeg", "error", "http: HTTP error 404 Not Found\n");
  fake_.push_log("stream", "error", "Failed to open http://h/v.mkv.\n");
  EXPECT_EQ(run_until(3),
            (Texts{
                R"({"type":"player-event","name":"start"})",
                R"({"type":"player-ended","reason":"error","error":"fake failure","status":404,)"
                R"("cause":"HTTP error 404 Not Found"})",
                R"({"type":"player-state","idle":true})",
            }));
}

TEST_F(EventThreadOnFake, OnlyAChangedColourPairIsSent) {
  fake_.set_string("video-params", R"({"gamma":"pq","primaries":"bt.2020","aspect":1.7777})");
  change("video-params/gamma", kGamma, "pq");
  change("video-params/primaries", kPrimaries, "bt.2020");
  change("video-params/gamma", kGamma, "pq");
  fake_.push_property("video-params/aspect", kAspect, MPV_FORMAT_DOUBLE, nullptr, 1.7777);
  fake_.push_property("video-params/aspect", kAspect, MPV_FORMAT_NONE);
  fake_.push_property("video-params/aspect", kAspect, MPV_FORMAT_DOUBLE, nullptr, 1.7777);
  fake_.push_event(MPV_EVENT_START_FILE);  // a marker: everything before it is handled
  EXPECT_EQ(run_until(5), (Texts{
                              R"({"type":"video-colour","gamma":"pq","primaries":"bt.2020"})",
                              R"({"type":"video-aspect","aspect":1.7777})",
                              R"({"type":"video-aspect","aspect":null})",
                              R"({"type":"video-aspect","aspect":1.7777})",
                              R"({"type":"player-event","name":"start"})",
                          }));
}

TEST_F(EventThreadOnFake, AColourThatGoesAwayIsSentAsNull) {
  // Nothing known at the start of a run is not news.
  fake_.push_property("video-params/primaries", kPrimaries, MPV_FORMAT_NONE);
  run();
  // The values are read when a change is handled, so each step waits for the last.
  fake_.set_string("video-params", R"({"gamma":"bt.1886","primaries":""})");
  change("video-params/gamma", kGamma, "bt.1886");
  wait_for(1);
  fake_.clear("video-params");
  fake_.push_property("video-params/gamma", kGamma, MPV_FORMAT_NONE);
  wait_for(2);
  fake_.push_property("video-params/primaries", kPrimaries, MPV_FORMAT_NONE);
  fake_.push_event(MPV_EVENT_START_FILE);
  wait_for(3);
  stop();
  EXPECT_EQ(texts(), (Texts{
                         R"({"type":"video-colour","gamma":"bt.1886","primaries":null})",
                         R"({"type":"video-colour","gamma":null,"primaries":null})",
                         R"({"type":"player-event","name":"start"})",
                     }));
}

TEST_F(EventThreadOnFake, PictureSubtitlesAreShownAtTheirOwnSize) {
  start_.subtitle_scale->value.requested_scale = 1.5;
  const char* tracks =
      R"([{"id":1,"type":"sub","codec":"subrip"},{"id":2,"type":"sub","codec":"hdmv_pgs_subtitle"},)"
      R"({"id":3,"type":"sub","codec":"dvd_subtitle","external":true}])";
  change("track-list", kTrackList, tracks);
  change("sid", kSid, "1");
  change("sid", kSid, "2");
  change("sid", kSid, "1");
  change("sid", kSid, "3");
  change("sid", kSid, "no");
  fake_.push_event(MPV_EVENT_START_FILE);
  run_until(7);
  EXPECT_EQ(calls(), (Texts{"set sub-scale=1", "set sub-scale=1.5", "set sub-scale=1", "set sub-scale=1.5"}));
  const SubtitleIndexFields& index = start_.subtitle_index->fields;
  EXPECT_EQ(index.subtitle_tracks, (std::vector<player::SubtitleTrackRef>{{"1", false}, {"2", true}}));
  const Texts events = texts();
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events[0].substr(0, 35), R"({"type":"player-tracks","tracks":[{)");
  EXPECT_EQ(events[2], R"({"type":"player-state","subtitle":"2"})");
  EXPECT_EQ(events[5], R"({"type":"player-state","subtitle":null})");
}

struct DoviCase {
  const char* name;
  bool dovi_enabled;
  std::optional<const char*> profile;
  Texts calls;
};

TEST_F(EventThreadOnFake, DolbyVisionIsHiddenOnlyWhenThePageSaysSo) {
  const DoviCase kCases[] = {
      {"profile 8, switch off", false, "8", {"command vf add @palomerine-dovi:format=dolbyvision=no"}},
      {"profile 5, switch off", false, "5", {}},
      {"no profile, switch off", false, std::nullopt, {}},
      {"empty profile, switch off", false, "", {}},
      {"profile 8, switch on", true, "8", {}},
  };
  for (const DoviCase& c : kCases) {
    SCOPED_TRACE(c.name);
    start_.settings->dovi_enabled.store(c.dovi_enabled);
    fake_.clear("current-tracks/video/dolby-vision-profile");
    if (c.profile) fake_.set_string("current-tracks/video/dolby-vision-profile", *c.profile);
    fake_.push_event(MPV_EVENT_FILE_LOADED);
    run_until(recorder_.events().size() + 1);
    EXPECT_EQ(calls(), c.calls);
  }
}

TEST_F(EventThreadOnFake, TheNextFileFirstRemovesTheFilter) {
  start_.settings->dovi_enabled.store(false);
  fake_.set_string("current-tracks/video/dolby-vision-profile", "8");
  fake_.push_event(MPV_EVENT_FILE_LOADED);
  fake_.push_event(MPV_EVENT_FILE_LOADED);
  run();
  wait_for(2);
  start_.settings->dovi_enabled.store(true);
  fake_.push_event(MPV_EVENT_FILE_LOADED);
  fake_.push_event(MPV_EVENT_FILE_LOADED);
  wait_for(4);
  stop();
  EXPECT_EQ(calls(), (Texts{
                         "command vf add @palomerine-dovi:format=dolbyvision=no",
                         "command vf remove @palomerine-dovi",
                         "command vf add @palomerine-dovi:format=dolbyvision=no",
                         "command vf remove @palomerine-dovi",
                     }));
}

TEST_F(EventThreadOnFake, AFilterLibmpvRefusesCountsAsNotAdded) {
  start_.settings->dovi_enabled.store(false);
  fake_.set_string("current-tracks/video/dolby-vision-profile", "7");
  fake_.set_command_status(MPV_ERROR_INVALID_PARAMETER);
  fake_.push_event(MPV_EVENT_FILE_LOADED);
  fake_.push_event(MPV_EVENT_FILE_LOADED);
  run_until(2);
  // No removal follows a refused addition.
  EXPECT_EQ(calls(), (Texts{"command vf add @palomerine-dovi:format=dolbyvision=no",
                            "command vf add @palomerine-dovi:format=dolbyvision=no"}));
}

// An output that refuses the encoder's AC-3 loses the encoder for the rest of
// the file; the next file may have it again.
TEST_F(EventThreadOnFake, AnOutputThatRefusesAc3LosesTheEncoderUntilTheNextFile) {
  fake_.set_string("audio-spdif", "ac3");
  fake_.set_string("current-tracks/audio", R"({"codec":"aac","demux-channels":"5.1","demux-channel-count":6})");
  start_.settings->pending_sound = bridge::Sound{0, false, true};
  fake_.push_event(MPV_EVENT_FILE_LOADED);
  fake_.push_log("cplayer", "error", "Passthrough format unsupported\n");
  fake_.push_event(MPV_EVENT_START_FILE);
  fake_.push_event(MPV_EVENT_FILE_LOADED);
  run_until(3);  // loaded, start, loaded
  EXPECT_EQ(calls(), (Texts{"command af add @palomerine-ac3:lavcac3enc", "command af remove @palomerine-ac3",
                            "command af add @palomerine-ac3:lavcac3enc"}));
}

// The page turns AC-3 off, then on again at once. The request thread sets
// "audio-spdif" to "" and back to "ac3" while this thread applies the
// profile between the two; libmpv reports no change when the list ends as it
// last reported it. The encoder must come back all the same.
TEST_F(EventThreadOnFake, TheEncoderFollowsThePassthroughListAsReported) {
  fake_.set_string("audio-spdif", "ac3");
  fake_.set_string("current-tracks/audio", R"({"codec":"aac","demux-channels":"5.1","demux-channel-count":6})");
  change("audio-spdif", kAudioSpdif, "ac3");
  fake_.push_event(MPV_EVENT_FILE_LOADED);
  start_.settings->pending_sound = bridge::Sound{0, false, true};
  run();
  wait_for(1);  // loaded
  // A profile applied, then a marker event: the profile is taken at a cycle's
  // start and applied before that cycle's event.
  std::size_t events = 1;
  const auto apply = [&](const bridge::Sound& sound) {
    {
      std::lock_guard lock(start_.settings->sound_mutex);
      start_.settings->pending_sound = sound;
    }
    start_.api->fn().wakeup(start_.api->handle());
    for (;;) {
      {
        std::lock_guard lock(start_.settings->sound_mutex);
        if (!start_.settings->pending_sound) break;
      }
      std::this_thread::yield();
    }
    fake_.push_event(MPV_EVENT_PLAYBACK_RESTART);
    wait_for(++events);
  };
  apply({});
  fake_.set_string("audio-spdif", "");
  apply({0, false, true});
  fake_.set_string("audio-spdif", "ac3");
  stop();
  EXPECT_EQ(calls(), (Texts{"command af add @palomerine-ac3:lavcac3enc", "command af remove @palomerine-ac3",
                            "command af add @palomerine-ac3:lavcac3enc"}));
}

TEST_F(EventThreadOnFake, PositionsAreThrottledAndTheLastOneArrives) {
  fake_.push_property("pause", kPause, MPV_FORMAT_FLAG, nullptr, 1);
  for (int i = 1; i <= 20; ++i) fake_.push_property("time-pos", kTimePos, MPV_FORMAT_DOUBLE, nullptr, i);
  fake_.push_property("pause", kPause, MPV_FORMAT_FLAG, nullptr, 0);
  // Twenty changes at once: the first passes, the rest wait for the drain,
  // which passes the newest only. Nothing else comes, so the drain must come
  // from the shortened wait.
  EXPECT_EQ(run_until(4), (Texts{
                              R"({"type":"player-state","paused":true})",
                              R"({"type":"player-state","positionMs":1000.0})",
                              R"({"type":"player-state","paused":false})",
                              R"({"type":"player-state","positionMs":20000.0})",
                          }));
}

TEST_F(EventThreadOnFake, ShutdownEndsTheThread) {
  fake_.push_event(MPV_EVENT_SHUTDOWN);
  fake_.push_event(MPV_EVENT_START_FILE);  // never read
  run();
  thread_.join();
  EXPECT_TRUE(recorder_.events().empty());
}

// A file that played to its end without sound ended as it should.
TEST(PlayerEvents, OnlyAFailedSoundOutputAtTheEndCountsAsTheEnd) {
  using End = player::MpvEvent::FileEnd;
  const End no_sound{player::EndReason::Error, "audio output initialization failed", MPV_ERROR_AO_INIT_FAILED};
  const struct {
    const char* name;
    End end;
    std::optional<double> position;
    std::optional<double> duration;
    bool natural;
  } kCases[] = {
      {"last frame of a 25 fps file", no_sound, 4.96, 5.023, true},
      {"a second before the end", no_sound, 4.023, 5.023, true},
      {"stopped early", no_sound, 3.9, 5.023, false},
      {"no position", no_sound, std::nullopt, 5.023, false},
      {"no duration (a live stream)", no_sound, 12.0, std::nullopt, false},
      {"another failure", {player::EndReason::Error, "loading failed", MPV_ERROR_LOADING_FAILED}, 5.0, 5.023, false},
      {"already an end", {player::EndReason::Eof, std::nullopt, 0}, 5.0, 5.023, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(played_to_the_end_without_sound(c.end, c.position, c.duration), c.natural);
  }
}

}  // namespace
}  // namespace palomerine::core::embedded
