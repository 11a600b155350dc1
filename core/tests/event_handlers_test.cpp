// event_handlers_test.cpp: each event both players report, through its one
// handler, on the embedded player's event loop (over the stand-in libmpv) and
// on the face of an external mpv's run: what the page and the log hear, the
// same but where the players set them apart: the page's flag, the log's
// target and words, stated as data, and the steps only the embedded player
// takes. The throttle's time is the test's.
#include "core/src/player/event_handlers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <tuple>

#include "core/src/embedded/event_loop.h"
#include "core/src/external/session_events.h"
#include "core/src/mpv/mpv_instance.h"
#include "core/src/player/watched_rows.h"
#include "core/tests/event_transcript.h"
#include "core/tests/mpv_test_support.h"

namespace palomerine::core::player {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using testing::FakeMpv;

// How each player is heard: the page's flag on its events, the log's target
// and words for its files.
struct Heard {
  const char* only;  // the mark of a line that only this player gives
  const char* flag;
  const char* target;
  const char* words;
};
constexpr Heard kEmbedded{"E ", "", "palomerine_desktop_core::player", ""};
constexpr Heard kExternal{"X ", R"(,"external":true)", "palomerine_desktop_core::external::mpv", "external "};

// The lines `player` gives of `lines`: those without a mark and those marked
// as its own, with "{x}", "{target}" and "{words}" as it says them.
Lines as_heard(const Lines& lines, const Heard& player) {
  Lines kept;
  for (std::string line : lines) {
    if (line.starts_with("E ") || line.starts_with("X ")) {
      if (!line.starts_with(player.only)) continue;
      line.erase(0, 2);
    }
    for (const auto& [mark, text] : {std::pair{"{x}", player.flag}, std::pair{"{target}", player.target},
                                     std::pair{"{words}", player.words}}) {
      for (std::size_t at; (at = line.find(mark)) != std::string::npos;) line.replace(at, std::strlen(mark), text);
    }
    kept.push_back(std::move(line));
  }
  return kept;
}

MpvEvent change(std::string_view name, base::JsonValue value) {
  for (const WatchedProperty& row : watched_properties()) {
    if (row.name == name) return {MpvEvent::PropertyChange{row.id, std::string(name), std::move(value)}};
  }
  ADD_FAILURE() << name << " is not watched";
  return {};
}

// The embedded player's event loop, as "mpv-events" runs it, over the stand-in.
struct EmbeddedLoop {
  embedded::EventLoop loop;

  EmbeddedLoop(const FakeMpv& fake, bridge::EventSink sink) {
    base::Result<mpv::SharedMpvApi, std::string> started = mpv::start_mpv(fake.path(), {});
    EXPECT_TRUE(started.has_value()) << (started.has_value() ? "" : started.error());
    if (started.has_value()) loop.start.api = started.value();
    loop.start.sink = std::move(sink);
    loop.start.stop = std::make_shared<std::atomic<bool>>(false);
    loop.start.settings = std::make_shared<PlayerSettings>();
    loop.start.subtitle_scale = std::make_shared<SubtitleScale>();
    loop.start.subtitle_index = std::make_shared<embedded::SubtitleIndexState>();
    loop.upscale = upscale::make_upscale_state("/nonexistent/upscaling.glsl", std::chrono::steady_clock::now());
  }
};

struct Step {
  const char* name;
  std::function<void(FakeMpv&)> before;  // what the stand-in libmpv has ready for the embedded player
  std::function<void(EventFace&, ThrottleClock::time_point)> happens;
  Lines heard;  // "E " marks a line only the embedded player gives, "X " one only the external player gives
};

TEST(EventHandlers, EachEventReachesEitherPlayerThroughOneHandler) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  if (log) log->take();
  const std::vector<std::string> targets = {"palomerine_desktop_core::", "mpv"};
  FakeMpv fake;
  fake.set_string("aid", "1");
  fake.set_string("sid", "no");
  testing::EventTranscript embedded_heard(log, targets);
  EmbeddedLoop embedded(fake, embedded_heard.sink());
  ASSERT_TRUE(embedded.loop.start.api);
  testing::EventTranscript external_heard(log, targets);
  external::SessionEvents external(external_heard.sink());

  const auto one = [](MpvEvent event) {
    return [event](EventFace& player, ThrottleClock::time_point now) { handle_mpv_event(player, event, now); };
  };
  const auto end = [](EndReason reason, std::optional<std::string> error, int code) {
    return MpvEvent{MpvEvent::FileEnd{reason, std::move(error), code}};
  };
  const Step kSteps[] = {
      {"a file starts", {}, one({MpvEvent::FileStart{}}), {R"({"type":"player-event","name":"start"{x}})"}},
      // The embedded player reads the tracks libmpv chose again.
      {"it loads", {}, one({MpvEvent::FileLoaded{}}),
       {R"(E {"type":"player-state","audio":"1"})", R"(E {"type":"player-state","subtitle":null})",
        R"({"type":"player-event","name":"loaded"{x}})"}},
      {"it plays", {}, one({MpvEvent::Restart{}}),
       {"E INFO {target} playing video=none hwdec=none colour=none/none output=none/none peak=none audio=none "
        "channels=none duration=unknown",
        R"({"type":"player-event","name":"restart"{x}})"}},
      {"it plays again after a seek", {}, one({MpvEvent::Restart{}}),
       {R"({"type":"player-event","name":"restart"{x}})"}},
      {"a position at once, the next held back",
       {},
       [&](EventFace& player, ThrottleClock::time_point now) {
         handle_mpv_event(player, change("time-pos", base::JsonValue{1.5}), now);
         handle_mpv_event(player, change("time-pos", base::JsonValue{2.5}), now + 100ms);
         handle_mpv_event(player, change("pause", base::JsonValue{true}), now + 100ms);
         send_throttled(player, now + 200ms);
         send_throttled(player, now + 260ms);
       },
       {R"({"type":"player-state","positionMs":1500.0{x}})", R"({"type":"player-state","paused":true{x}})",
        R"({"type":"player-state","positionMs":2500.0{x}})"}},
      {"values that give no state, or an empty one", {},
       [&](EventFace& player, ThrottleClock::time_point now) {
         handle_mpv_event(player, change("volume", base::JsonValue{}), now);
         handle_mpv_event(player, change("speed", base::JsonValue{}), now);
       },
       {R"({"type":"player-state"{x}})"}},
      // The embedded player's fullscreen is the window's.
      {"fullscreen", {}, one(change("fullscreen", base::JsonValue{true})),
       {R"(X {"type":"player-state","fullscreen":true,"external":true})"}},
      {"a file ends", {}, one(end(EndReason::Eof, std::nullopt, 0)),
       {"INFO {target} {words}ended reason=eof", R"({"type":"player-ended","reason":"eof","error":null{x}})"}},
      // The embedded player writes mpv's messages that wait before the end,
      // and keeps the HTTP failure they show as the end's cause.
      {"a file fails", [](FakeMpv& fake) { fake.push_log("ffmpeg", "error", "http: HTTP error 404 Not Found\n"); },
       one(end(EndReason::Error, "loading failed", MPV_ERROR_LOADING_FAILED)),
       {"E ERROR mpv [ffmpeg] http: HTTP error 404 Not Found",
        R"(WARN {target} {words}ended reason=error error="loading failed")",
        R"(E {"type":"player-ended","reason":"error","error":"loading failed","status":404,)"
        R"("cause":"HTTP error 404 Not Found"})",
        R"(X {"type":"player-ended","reason":"error","error":"loading failed","external":true})"}},
      // What the cause of the last end was does not carry over.
      {"the next file fails alone", {}, one(end(EndReason::Error, "loading failed", MPV_ERROR_LOADING_FAILED)),
       {R"(WARN {target} {words}ended reason=error error="loading failed")",
        R"({"type":"player-ended","reason":"error","error":"loading failed"{x}})"}},
      // Without a sound device, libmpv ends a file that played as failed.
      {"a file that played to its end without sound",
       {},
       [&](EventFace& player, ThrottleClock::time_point now) {
         handle_mpv_event(player, change("duration", base::JsonValue{5.023}), now);
         handle_mpv_event(player, change("time-pos", base::JsonValue{4.96}), now);
         handle_mpv_event(player, end(EndReason::Error, "audio output initialization failed", MPV_ERROR_AO_INIT_FAILED),
                          now);
       },
       {R"({"type":"player-state","durationMs":5023.0{x}})", R"({"type":"player-state","positionMs":4960.0{x}})",
        "E WARN {target} played to the end without sound: audio output initialization failed",
        "E INFO {target} ended reason=eof", R"(E {"type":"player-ended","reason":"eof","error":null})",
        R"(X WARN {target} {words}ended reason=error error="audio output initialization failed")",
        R"(X {"type":"player-ended","reason":"error","error":"audio output initialization failed","external":true})"}},
  };

  ThrottleClock::time_point now = ThrottleClock::time_point{} + 1h;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    now += 10s;
    for (auto [player, heard, as] : {std::tuple<EventFace*, testing::EventTranscript*, Heard>{&embedded.loop,
                                                                                              &embedded_heard, kEmbedded},
                                     {&external, &external_heard, kExternal}}) {
      SCOPED_TRACE(as.only);
      if (step.before && player == &embedded.loop) step.before(fake);
      const std::size_t before = heard->lines().size();
      step.happens(*player, now);
      heard->take_log();
      const Lines lines = heard->lines();
      EXPECT_EQ(Lines(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end()),
                heard->as_kept(as_heard(step.heard, as)));
    }
  }
}

}  // namespace
}  // namespace palomerine::core::player
