// player_events_net_test.cpp: the embedded player's events for files played
// from the loopback server: a file that plays, one that is not there, and a
// server that keeps failing.
#include <algorithm>

#include <gtest/gtest.h>

#include "core/src/mpv/mpv_log.h"
#include "core/src/player/player_log.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"

namespace palomerine::core::embedded {
namespace {

using namespace std::chrono_literals;
using rig::TestHttpServer;
using testing::CapturedLog;
using testing::TimedEvent;
using testing::TimedRecorder;

std::vector<const TimedEvent*> with_key(const std::vector<TimedEvent>& events, std::string_view key) {
  std::vector<const TimedEvent*> kept;
  for (const TimedEvent& event : events) {
    if (event.json.find(key) != std::string::npos) kept.push_back(&event);
  }
  return kept;
}

// The player's life-cycle events and its end, in order.
std::vector<std::string> lifecycle_steps(const std::vector<TimedEvent>& events) {
  std::vector<std::string> steps;
  for (const TimedEvent& event : events) {
    if (event.tag == "player-event" || event.tag == "player-ended") steps.push_back(event.json);
  }
  return steps;
}

TEST(PlayerEventsOverHttp, AStreamedFileReportsItsStateAtTheThrottledRate) {
  TestHttpServer server;
  const std::string video = rig::fixture_path("h264_aac.mkv");
  ASSERT_FALSE(video.empty());
  server.serve_file("/v.mkv", video);
  TimedRecorder recorder;
  std::unique_ptr<Player> player = testing::start_real_player(testing::real_player_inputs(recorder.sink()));
  ASSERT_TRUE(player);
  testing::load_file(*player, server.url("/v.mkv"));
  ASSERT_TRUE(recorder.wait_for("player-ended"));
  player.reset();

  const std::vector<TimedEvent> events = recorder.events();
  EXPECT_EQ(lifecycle_steps(events), (std::vector<std::string>{
                       R"({"type":"player-event","name":"start"})",
                       R"({"type":"player-event","name":"loaded"})",
                       R"({"type":"player-event","name":"restart"})",
                       R"({"type":"player-ended","reason":"eof","error":null})",
                   }));
  for (std::string_view key : {"\"positionMs\"", "\"buffered\""}) {
    SCOPED_TRACE(key);
    const std::vector<const TimedEvent*> deltas = with_key(events, key);
    ASSERT_GE(deltas.size(), 5u);
    // Never more than four a second, whatever mpv sends.
    for (std::size_t i = 1; i < deltas.size(); ++i) EXPECT_GE(deltas[i]->at - deltas[i - 1]->at, 200ms);
  }
  // The position reaches the end of the 5 s file.
  const std::string& last = with_key(events, "\"positionMs\"").back()->json;
  EXPECT_GT(std::stod(last.substr(last.find("positionMs") + 12)), 4000.0) << last;
}

TEST(PlayerEventsOverHttp, AMissingFileEndsWithItsHttpCause) {
  TestHttpServer server;
  TimedRecorder recorder;
  std::unique_ptr<Player> player = testing::start_real_player(testing::real_player_inputs(recorder.sink()));
  ASSERT_TRUE(player);
  testing::load_file(*player, server.url("/missing.mkv"));
  ASSERT_TRUE(recorder.wait_for("player-ended"));
  player.reset();
  const std::vector<TimedEvent> events = recorder.events();
  EXPECT_EQ(lifecycle_steps(events), (std::vector<std::string>{
                       R"({"type":"player-event","name":"start"})",
                       R"({"type":"player-ended","reason":"error","error":"loading failed","status":404,)"
                       R"("cause":"HTTP error 404 Not Found"})",
                   }));
}

TEST(PlayerEventsOverHttp, AServerThatKeepsFailingIsLoggedByTheRepeatRule) {
  CapturedLog* log = CapturedLog::install();
  if (!log) GTEST_SKIP() << "another logger is installed in this process";
  TestHttpServer server;
  server.behave("/v.mkv", {.fail_next = 1000, .fail_status = 503});
  TimedRecorder recorder;
  // Reconnects after 0, 1 and 3 s, then gives up: four failures in about 4 s.
  std::unique_ptr<Player> player = testing::start_real_player(testing::real_player_inputs(
      recorder.sink(), {{"stream-lavf-o", "reconnect=1,reconnect_on_http_error=503,reconnect_delay_max=4"}}));
  ASSERT_TRUE(player);
  log->take();
  testing::load_file(*player, server.url("/v.mkv"));
  ASSERT_TRUE(recorder.wait_for("player-ended"));
  player.reset();

  const std::size_t requests = server.requests_for("/v.mkv").size();
  ASSERT_GE(requests, 4u);
  std::vector<std::string> failures;
  std::vector<std::string> summaries;
  for (const testing::LogRecord& record : log->take()) {
    if (record.target != mpv::kMpvMessageTarget) continue;
    if (record.message == "[ffmpeg] http: HTTP error 503 Service Unavailable") failures.push_back(record.message);
    if (record.message.find("more like: [ffmpeg] http: HTTP error 503") != std::string::npos) {
      summaries.push_back(record.message);
    }
  }
  EXPECT_EQ(failures.size(), 3u);
  EXPECT_EQ(summaries, (std::vector<std::string>{std::to_string(requests - 3) +
                                                 " more like: [ffmpeg] http: HTTP error 503 Service Unavailable"}));
  std::vector<std::string> ended;
  for (const TimedEvent& event : recorder.events()) {
    if (event.tag == "player-ended") ended.push_back(event.json);
  }
  EXPECT_EQ(ended, (std::vector<std::string>{R"({"type":"player-ended","reason":"error","error":"loading failed",)"
                                             R"("status":503,"cause":"HTTP error 503 Service Unavailable"})"}));
}

}  // namespace
}  // namespace palomerine::core::embedded
