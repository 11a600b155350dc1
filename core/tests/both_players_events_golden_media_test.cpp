// both_players_events_golden_media_test.cpp: a file that plays to its end and
// one that cannot be opened, on the embedded player (this machine's libmpv)
// and on the external one (its mpv program), both with null outputs: the
// file events and ends the page hears, and the log's end lines, in order.
// Only the external flag and the external player's words set them apart.
#include <gtest/gtest.h>

#include "core/src/external/external_log.h"
#include "core/src/player/player_log.h"
#include "core/tests/event_transcript.h"
#include "core/tests/player_events_support.h"
#include "core/tests/stand_in_mpv.h"
#include "tests/rig/fixtures.h"

namespace palomerine::core {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr char kMissing[] = "/nonexistent/missing.mkv";

// The file events, the ends and the end lines of a transcript.
Lines file_events(const Lines& lines) {
  Lines kept;
  for (const std::string& line : lines) {
    const bool event = line.starts_with(R"({"type":"player-event")") || line.starts_with(R"({"type":"player-ended")");
    if (event || line.find(" ended reason=") != std::string::npos) kept.push_back(line);
  }
  return kept;
}

// What each player tells of the two files; `words` before "ended" in the
// log, `flag` in the events.
Lines told(const std::string& target, const std::string& words, const std::string& flag) {
  return {R"({"type":"player-event","name":"start")" + flag + "}",
          R"({"type":"player-event","name":"loaded")" + flag + "}",
          R"({"type":"player-event","name":"restart")" + flag + "}",
          "INFO " + target + " " + words + "ended reason=eof",
          R"({"type":"player-ended","reason":"eof","error":null)" + flag + "}",
          R"({"type":"player-event","name":"start")" + flag + "}",
          "WARN " + target + " " + words + "ended reason=error error=\"loading failed\"",
          R"({"type":"player-ended","reason":"error","error":"loading failed")" + flag + "}"};
}

// Waits for the `count`th "player-ended" of the transcript.
bool wait_for_ends(const testing::EventTranscript& transcript, std::size_t count) {
  for (std::size_t seen = transcript.lines().size();; ++seen) {
    if (!transcript.wait_for(seen, 60s)) return false;
    std::size_t ends = 0;
    for (const std::string& line : transcript.lines()) ends += line.starts_with(R"({"type":"player-ended")");
    if (ends >= count) return true;
  }
}

TEST(BothPlayersEventsGolden, AFileThatPlaysAndOneThatCannotOpen) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  if (log) log->take();
  const std::string file = rig::fixture_path("tiny.mkv");
  ASSERT_FALSE(file.empty());

  testing::EventTranscript embedded_told(log, {std::string(player::kPlayerLogTarget)});
  {
    std::unique_ptr<embedded::Player> player =
        testing::start_real_player(testing::real_player_inputs(embedded_told.sink()));
    ASSERT_TRUE(player);
    testing::load_file(*player, file);
    ASSERT_TRUE(wait_for_ends(embedded_told, 1));
    testing::load_file(*player, kMissing);
    ASSERT_TRUE(wait_for_ends(embedded_told, 2));
  }
  embedded_told.take_log();
  EXPECT_EQ(file_events(embedded_told.lines()),
            embedded_told.as_kept(told(std::string(player::kPlayerLogTarget), "", "")));

  testing::EventTranscript external_told(log, {std::string(external::kExternalMpvLogTarget)});
  testing::SessionRun run;
  // mpv loads its scripts before it opens its socket: slow on a busy machine.
  run.start("exec /usr/bin/mpv --no-config --vo=null --ao=null --idle=yes --msg-level=all=no "
            "--input-ipc-server='@SOCKET@'",
            60s, external_told.sink());
  run.handle->send(player::PlayerCommand::Load{file, "replace", ""});
  ASSERT_TRUE(wait_for_ends(external_told, 1));
  run.handle->send(player::PlayerCommand::Load{kMissing, "replace", ""});
  ASSERT_TRUE(wait_for_ends(external_told, 2));
  run.handle->quit();
  run.thread.join();
  run.pid = -1;
  external_told.take_log();
  EXPECT_EQ(file_events(external_told.lines()),
            external_told.as_kept(told(std::string(external::kExternalMpvLogTarget), "external ", ",\"external\":true")));
}

}  // namespace
}  // namespace palomerine::core
