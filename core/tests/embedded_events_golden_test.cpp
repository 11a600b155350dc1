// embedded_events_golden_test.cpp: the embedded player on the stand-in
// libmpv, fed every kind of event its thread reports and asked to re-read its
// state: what the page and the log are told, byte for byte and in order.
// Each step waits until the page has heard all of it, so the order holds on a
// busy machine: a position or cache state, which the throttle may hold back
// (property_throttle.h), comes last in its step, where it arrives whether it
// passes at once or a moment later.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/src/embedded/player.h"
#include "core/src/embedded/shell_options.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/player/player_log.h"
#include "core/tests/event_transcript.h"
#include "core/tests/mpv_test_support.h"

namespace palomerine::core::embedded {
namespace {

using Lines = std::vector<std::string>;
using testing::FakeMpv;

// Builds the log line a step expects: the level, the player's log target and the message, parted
// by single spaces. The text must match exactly, since the transcript is compared line by line.
std::string info(const std::string& message) { return "INFO " + std::string(player::kPlayerLogTarget) + " " + message; }
std::string warn(const std::string& message) { return "WARN " + std::string(player::kPlayerLogTarget) + " " + message; }

// One stage of a single running player, not a case of its own: what a step sets in the fake or
// leaves in the throttle is still there for the next, so the order of the steps matters.
struct Step {
  const char* name;
  // Most steps only push events into the fake; the player is passed for the one that sends it a
  // request.
  std::function<void(FakeMpv&, Player&)> happens;  // what libmpv reports, or what the page asks
  // Only the lines this step adds, in order. An event that must stay silent is tested by having no
  // line here.
  Lines heard;                                     // what the page and the log are told
};

// Drives a real player through the fake library. Each step's lines are appended to one growing
// list, the test waits until as many have been heard, and the whole transcript is compared once at
// the end. The waits check only the count, so a wrong text shows in the last comparison and not
// under its step's name.
TEST(EmbeddedEventsGolden, EveryKindOfEventAndTheReread) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  testing::EventTranscript transcript(log, {"palomerine_desktop_core::", "mpv"});
  FakeMpv fake;
  PlayerInputs inputs;
  inputs.library_path = fake.path();
  inputs.fixed_properties = player_fixed_properties();
  inputs.shader_path = "/nonexistent/upscaling.glsl";
  inputs.sink = transcript.sink();
  base::Result<std::unique_ptr<Player>, std::string> created = Player::create(std::move(inputs));
  ASSERT_TRUE(created.has_value()) << created.error();
  std::unique_ptr<Player> player = std::move(created).value();
  // Drops what creating the player logged, so that the transcript starts with the first step. The
  // capture may be null, hence the check.
  if (log) log->take();

  // Pushes one property change. The id must be the one the player watches that property under,
  // since values are read by id as well as by name. A string goes in `text`; doubles and flags
  // both go in `number`, where 1 stands for a set flag.
  const auto property = [](FakeMpv& fake, const char* name, std::uint64_t id, int format, const char* text = nullptr,
                           double number = 0) { fake.push_property(name, id, format, text, number); };
  // Track ids are unique only within a type: audio and video both use 1 here. The page is told of
  // the audio and subtitle tracks but not the video one, "sub" becomes "subtitle", and flags
  // absent here are sent as false.
  const char* tracks = R"([{"id":1,"type":"audio","codec":"aac","lang":"en","default":true},)"
                       R"({"id":2,"type":"sub","title":"Mine","codec":"subrip","external":true,)"
                       R"("external-filename":"https://h/s.srt"},{"id":1,"type":"video","codec":"h264"}])";
  const Step kSteps[] = {
      {"a file starts, loads and plays",
       [](FakeMpv& fake, Player&) {
         // Set before any event is pushed, because the player reads both back when the file loads.
         // The "no" reaches the page as null.
         fake.set_string("aid", "1");
         fake.set_string("sid", "no");
         fake.push_event(MPV_EVENT_START_FILE);
         // Gives no line: a reconfiguration is not an event the player handles.
         fake.push_event(MPV_EVENT_VIDEO_RECONFIG);
         fake.push_event(MPV_EVENT_FILE_LOADED);
         // Also silent. The restart after it is the first since the load, so it writes the summary
         // line before the page's event; the fake has none of the values the summary asks for,
         // which gives "none" and "unknown".
         fake.push_event(MPV_EVENT_SEEK);
         fake.push_event(MPV_EVENT_PLAYBACK_RESTART);
       },
       {R"({"type":"player-event","name":"start"})",
        // The tracks libmpv chose, read again as the file loads.
        R"({"type":"player-state","audio":"1"})", R"({"type":"player-state","subtitle":null})",
        R"({"type":"player-event","name":"loaded"})",
        info("playing video=none hwdec=none colour=none/none output=none/none peak=none audio=none channels=none "
             "duration=unknown"),
        R"({"type":"player-event","name":"restart"})"}},
      {"each watched property",
       [&](FakeMpv& fake, Player&) {
         // Times arrive in seconds and leave in milliseconds: 60.5 becomes 60500.0.
         property(fake, "duration", 1, MPV_FORMAT_DOUBLE, nullptr, 60.5);
         property(fake, "pause", 3, MPV_FORMAT_FLAG, nullptr, 1);
         property(fake, "paused-for-cache", 4, MPV_FORMAT_FLAG, nullptr, 0);
         property(fake, "seeking", 5, MPV_FORMAT_FLAG, nullptr, 1);
         property(fake, "idle-active", 6, MPV_FORMAT_FLAG, nullptr, 0);
         // Volumes arrive in percent and leave as a fraction: 50 becomes 0.5, and the maximum of
         // 130 becomes 1.3.
         property(fake, "volume", 7, MPV_FORMAT_DOUBLE, nullptr, 50);
         property(fake, "volume-max", 8, MPV_FORMAT_DOUBLE, nullptr, 130);
         property(fake, "mute", 9, MPV_FORMAT_FLAG, nullptr, 1);
         property(fake, "speed", 10, MPV_FORMAT_DOUBLE, nullptr, 1.25);
         property(fake, "aid", 11, MPV_FORMAT_STRING, "1");
         property(fake, "sid", 12, MPV_FORMAT_STRING, "no");
         property(fake, "track-list", 13, MPV_FORMAT_STRING, tracks);
         // The second chapter has no title, and its message leaves the key out rather than sending
         // an empty one. Its 61.5 seconds become 61500.0.
         property(fake, "chapter-list", 14, MPV_FORMAT_STRING, R"([{"title":"Opening","time":0},{"time":61.5}])");
         // The window's fullscreen is the shell's to report.
         property(fake, "fullscreen", 15, MPV_FORMAT_FLAG, nullptr, 1);
         // The "spdif-" format is what makes passthrough true; the channel count adds nothing to
         // the message.
         property(fake, "audio-params", 1000, MPV_FORMAT_STRING, R"({"format":"spdif-ac3","channel-count":2})");
         property(fake, "time-pos", 0, MPV_FORMAT_DOUBLE, nullptr, 12.5);
       },
       {R"({"type":"player-state","durationMs":60500.0})", R"({"type":"player-state","paused":true})",
        R"({"type":"player-state","buffering":false})", R"({"type":"player-state","seeking":true})",
        R"({"type":"player-state","idle":false})", R"({"type":"player-state","volume":0.5})",
        R"({"type":"player-state","maxVolume":1.3})", R"({"type":"player-state","muted":true})",
        R"({"type":"player-state","speed":1.25})", R"({"type":"player-state","audio":"1"})",
        R"({"type":"player-state","subtitle":null})",
        R"({"type":"player-tracks","tracks":[)"
        R"({"id":"1","type":"audio","language":"en","codec":"aac","default":true,"forced":false,)"
        R"("hearingImpaired":false,"visualImpaired":false,"external":false},)"
        R"({"id":"2","type":"subtitle","title":"Mine","codec":"subrip","default":false,"forced":false,)"
        R"("hearingImpaired":false,"visualImpaired":false,"external":true,"url":"https://h/s.srt"}]})",
        R"({"type":"player-chapters","chapters":[{"title":"Opening","startMs":0.0},{"startMs":61500.0}]})",
        R"({"type":"player-state","passthrough":true})", R"({"type":"player-state","positionMs":12500.0})"}},
      {"values that give no state",
       [&](FakeMpv& fake, Player&) {
         // A change without a value is not treated alike for each property: pause falls back to
         // false, speed sends a state with no field in it, and volume sends nothing.
         property(fake, "pause", 3, MPV_FORMAT_NONE);
         property(fake, "speed", 10, MPV_FORMAT_NONE);
         // "auto" names no track, so the page hears null, as it does for "no".
         property(fake, "aid", 11, MPV_FORMAT_STRING, "auto");
         property(fake, "volume", 7, MPV_FORMAT_NONE);
         // NaN has no form in JSON, so this duration must be dropped without a line.
         property(fake, "duration", 1, MPV_FORMAT_DOUBLE, nullptr, std::nan(""));
         // The ranges are given out of order on purpose: the page gets them sorted by start, 0 to
         // 5000 before 10000 to 20000.
         property(fake, "demuxer-cache-state", 2, MPV_FORMAT_STRING,
                  R"({"seekable-ranges":[{"start":10,"end":20},{"start":0,"end":5}]})");
       },
       {R"({"type":"player-state","paused":false})", R"({"type":"player-state"})",
        R"({"type":"player-state","audio":null})",
        R"({"type":"player-state","buffered":[{"startMs":0.0,"endMs":5000.0},{"startMs":10000.0,"endMs":20000.0}]})"}},
      {"a position soon after the last",
       [&](FakeMpv& fake, Player&) {
         property(fake, "mute", 9, MPV_FORMAT_FLAG, nullptr, 0);
         // Follows the 12.5 of an earlier step, so the throttle may hold it back. The mute change
         // is not throttled and is pushed first, which keeps the order fixed either way.
         property(fake, "time-pos", 0, MPV_FORMAT_DOUBLE, nullptr, 13.5);
       },
       {R"({"type":"player-state","muted":false})", R"({"type":"player-state","positionMs":13500.0})"}},
      {"a cache state soon after the last",
       [&](FakeMpv& fake, Player&) {
         // With no seekable range, the reader's position and the cache's end make one instead: 3
         // and 9 become 3000.0 to 9000.0.
         property(fake, "demuxer-cache-state", 2, MPV_FORMAT_STRING,
                  R"({"seekable-ranges":[],"reader-pts":3,"cache-end":9})");
       },
       {R"({"type":"player-state","buffered":[{"startMs":3000.0,"endMs":9000.0}]})"}},
      {"each way a file ends",
       [](FakeMpv& fake, Player&) {
         // Each end gives a log line and then the page's event. Only the error reason is logged as
         // a warning and carries a text, "fake failure", which comes from the fake for the error
         // code.
         fake.push_end_file(MPV_END_FILE_REASON_EOF, 0);
         fake.push_end_file(MPV_END_FILE_REASON_STOP, 0);
         fake.push_end_file(MPV_END_FILE_REASON_QUIT, 0);
         fake.push_end_file(MPV_END_FILE_REASON_ERROR, MPV_ERROR_LOADING_FAILED);
         fake.push_end_file(MPV_END_FILE_REASON_REDIRECT, 0);
         // A number outside the known reasons still has to end the file for the page, as
         // "unknown".
         fake.push_end_file(1, 0);  // no longer a reason
         fake.push_end_file(99, 0);
       },
       {info("ended reason=eof"), R"({"type":"player-ended","reason":"eof","error":null})",
        info("ended reason=stop"), R"({"type":"player-ended","reason":"stop","error":null})",
        info("ended reason=quit"), R"({"type":"player-ended","reason":"quit","error":null})",
        warn("ended reason=error error=\"fake failure\""),
        R"({"type":"player-ended","reason":"error","error":"fake failure"})",
        info("ended reason=redirect"), R"({"type":"player-ended","reason":"redirect","error":null})",
        info("ended reason=unknown"), R"({"type":"player-ended","reason":"unknown","error":null})",
        info("ended reason=unknown"), R"({"type":"player-ended","reason":"unknown","error":null})"}},
      {"sync",
       [](FakeMpv& fake, Player& player) {
         // These set what the fake answers when a property is read and push no event, so the lines
         // of this step come from the reread alone. They must all be in place before the request
         // is sent.
         fake.set_double("time-pos", 14.5);
         fake.set_double("duration", 60.5);
         fake.set_string("demuxer-cache-state", R"({"seekable-ranges":[{"start":0,"end":30}]})");
         fake.set_flag("pause", 0);
         fake.set_flag("seeking", 0);
         fake.set_flag("idle-active", 0);
         fake.set_double("volume", 75);
         fake.set_double("volume-max", 130);
         fake.set_flag("mute", 0);
         fake.set_double("speed", 1);
         fake.set_string("aid", "1");
         // The track list below holds no subtitle with this id, yet "2" is reported: the selection
         // is passed on without being checked against the list.
         fake.set_string("sid", "2");
         fake.set_string("track-list", R"([{"id":1,"type":"audio","codec":"aac","lang":"en","default":true}])");
         fake.set_string("chapter-list", "[]");
         // Set, yet without a line: the reread leaves fullscreen out just as the property change
         // does.
         fake.set_flag("fullscreen", 0);
         request_channel_send(player, PlayerRequest::Sync{});
       },
       {R"({"type":"player-state","positionMs":14500.0})", R"({"type":"player-state","durationMs":60500.0})",
        R"({"type":"player-state","buffered":[{"startMs":0.0,"endMs":30000.0}]})",
        R"({"type":"player-state","paused":false})", R"({"type":"player-state","buffering":false})",
        R"({"type":"player-state","seeking":false})", R"({"type":"player-state","idle":false})",
        R"({"type":"player-state","volume":0.75})", R"({"type":"player-state","maxVolume":1.3})",
        R"({"type":"player-state","muted":false})", R"({"type":"player-state","speed":1.0})",
        R"({"type":"player-state","audio":"1"})", R"({"type":"player-state","subtitle":"2"})",
        R"({"type":"player-tracks","tracks":[)"
        R"({"id":"1","type":"audio","language":"en","codec":"aac","default":true,"forced":false,)"
        R"("hearingImpaired":false,"visualImpaired":false,"external":false}]})",
        R"({"type":"player-chapters","chapters":[]})"}},
  };

  // The lines of all steps so far. The wait below takes its total, not the count of the current
  // step.
  Lines expected;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    const Lines heard = transcript.as_kept(step.heard);
    expected.insert(expected.end(), heard.begin(), heard.end());
    step.happens(fake, *player);
    // Must pass before the next step pushes anything, or a held-back position could arrive among
    // later lines. A failure does not end the test, so the full comparison is still shown.
    EXPECT_TRUE(transcript.wait_for(expected.size())) << "heard " << transcript.lines().size() << " of " << expected.size();
  }
  // The player ends before the comparison, so that anything it still tells on its way out counts
  // too: one line too many fails the test as surely as one missing.
  player.reset();
  transcript.take_log();
  EXPECT_EQ(transcript.lines(), expected);
}

}  // namespace
}  // namespace palomerine::core::embedded
