// external_events_golden_test.cpp: one session of the external player that
// goes through every kind of event mpv sends it and every request whose
// answer the page hears, against the stand-in of mpv's side of the socket
// (stand_in_mpv.h): what the page and the log are told, byte for byte and
// in order. Each step waits until the page has heard all of it, so the order
// holds on a busy machine: a position or cache state, which the throttle may
// hold back (property_throttle.h), comes last in its step, where it arrives
// whether it passes at once or a moment later.
#include <gtest/gtest.h>

#include <future>
#include <map>

#include "base/src/json_encode.h"
#include "base/src/json_reader.h"
#include "core/src/external/external_log.h"
#include "core/src/player/json_fields.h"
#include "core/tests/event_transcript.h"
#include "core/tests/stand_in_mpv.h"

namespace palomerine::core::external {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// Builds a log line in the form EventTranscript gives a record: level name, target, message. Such
// a line does not start with "{", which is how as_kept tells it from an event and drops it when no
// log is captured.
std::string info(const std::string& message) { return "INFO " + std::string(kExternalMpvLogTarget) + " " + message; }
std::string warn(const std::string& message) { return "WARN " + std::string(kExternalMpvLogTarget) + " " + message; }

// What mpv answers to Sync, by property, as the data of its reply; a
// property missing here is one mpv cannot read.
const std::map<std::string, std::string> kSyncData = {
    {"time-pos", "14.5"},
    {"duration", "60.5"},
    {"demuxer-cache-state", R"({"seekable-ranges":[{"start":0,"end":30}]})"},
    {"pause", "false"},
    {"seeking", "false"},
    {"idle-active", "false"},
    {"volume", "75"},
    {"volume-max", "130"},
    {"mute", "false"},
    {"speed", "1"},
    {"aid", R"("1")"},
    {"sid", R"("2")"},
    {"track-list", R"([{"id":1,"type":"audio","codec":"aac","lang":"en","default":true}])"},
    {"chapter-list", "[]"},
    {"fullscreen", "false"},
};

// mpv's answer to one request: the set-up's, Sync's values, and refusals of
// a key and a property the page got wrong.
std::string reply(const std::string& line) {
  // A line that is not JSON gets an empty string instead of a reply object.
  auto request = base::read_json(line);
  if (!request.has_value()) return "";
  // Either member may be missing. Without a command array `args` stays null, the loop below reads
  // nothing, and the request falls through to the plain success at the end.
  const auto* id = player::json_member(request.value(), "request_id");
  const auto* command = player::json_member(request.value(), "command");
  const auto* args = command ? command->as_array() : nullptr;
  std::vector<std::string> words;
  // An argument that is not a string becomes "", so the later ones keep their places: a command of
  // a name, a number and a property gives the name, "" and the property.
  for (std::size_t i = 0; args && i < args->size(); ++i) words.push_back((*args)[i].as_string() ? *(*args)[i].as_string() : "");
  // At least two words, so that words[0] and words[1] can be read below even for an empty or
  // one-word command.
  words.resize(std::max<std::size_t>(words.size(), 2));
  // The start of the reply, left open after its comma for the lambdas below to finish. The
  // request's own id is copied back, because the asker matches replies to requests by it: id 7
  // gives {"request_id":7, and a request without one gets null.
  const std::string head = "{\"request_id\":" + (id ? base::json_text(*id) : "null") + ",";
  // `data` goes in as it stands, so it must already be JSON text. That is why string values carry
  // their own quotes, as "aid" does in kSyncData.
  const auto success = [&](const std::string& data) { return head + "\"error\":\"success\",\"data\":" + data + "}\n"; };
  const auto failure = [&](const std::string& error) { return head + "\"error\":\"" + error + "\"}\n"; };
  // Must come before the general property case: kSyncData has no "mpv-version", so there it would
  // be refused. The text returned here shows up again in the "external mpv connected" record of
  // the first step.
  if (words[0] == "get_property" && words[1] == "mpv-version") return success("\"mpv fake\"");
  if (words[0] == "get_version") return success("131075");
  // The prefix also takes in longer command names that begin this way, so every such read is
  // answered from the same table.
  if (words[0].starts_with("get_property")) {
    const auto found = kSyncData.find(words[1]);
    // "paused-for-cache" is not in kSyncData, so Sync's read of it is refused. The sync step still
    // expects "buffering":false for it: a property that cannot be read counts as false there, and
    // adding it to the table would stop testing that.
    return found == kSyncData.end() ? failure("property unavailable") : success(found->second);
  }
  // Refuses every key, whatever its name; the refused property below is picked out by name. The
  // error texts come back word for word in the step "requests mpv refuses".
  if (words[0] == "keypress") return failure("invalid parameter");
  if (words[0] == "set_property_string" && words[1] == "nonsense") return failure("property not found");
  return head + "\"error\":\"success\"}\n";
}

// mpv's line of a change of `name` to the JSON `data` (none: without data).
std::string change(const char* name, int id, const char* data = nullptr) {
  // `data` is raw JSON, so a string needs its inner quotes: "\"no\"" is the string no, while
  // "null" is an explicit null. Leaving it out is a different case from null: a "pause" change
  // without data is expected to give "paused":false, and a "speed" change to null a state with no
  // field at all.
  std::string line = "{\"event\":\"property-change\",\"id\":" + std::to_string(id) + ",\"name\":\"" + name + "\"";
  if (data) line += ",\"data\":" + std::string(data);
  return line + "}\n";
}

// `rest` is pasted straight after the event's name, so it starts with a comma or is empty. An
// empty one makes an end without a reason, which is expected as "unknown", just like a reason that
// is a number.
std::string end_file(const char* rest) { return "{\"event\":\"end-file\"" + std::string(rest) + "}\n"; }

// One exchange of the session. Steps are not independent: they run in order on one player, and
// each waits for the total of lines so far, so a line missing from or added to `heard` shifts the
// count of every later step. `heard` has to end with an event, since the transcript picks up log
// records only when the next event arrives. An empty `mpv_says` or `page_asks` is skipped.
struct Step {
  const char* name;
  std::string mpv_says;                                // lines on the event connection
  std::function<void(ExternalMpvHandle&)> page_asks;   // requests of the page, after them
  Lines heard;                                         // what the page and the log are told
};

TEST(ExternalEventsGolden, ASessionOfEveryKindOfEvent) {
  // Null when another logger was installed first; the test then checks the events alone. Taking
  // the records here throws away what earlier tests logged.
  rig::CapturedLog* log = rig::CapturedLog::install();
  if (log) log->take();
  // The target is a prefix, so records of targets that extend it are kept too, among them those
  // that info() and warn() expect.
  testing::EventTranscript transcript(log, {std::string(kExternalLogTarget)});
  testing::SessionRun run;
  // The process behind the session is only a sleep, while StandInMpv does the talking on the
  // socket. Nothing in it handles signals, so the last step expects it to have ended by SIGTERM.
  run.start("exec sleep 30", 10s, transcript.sink());
  std::promise<int> events_connection;
  testing::StandInMpv mpv(run, reply, [&](int events) { events_connection.set_value(events); });
  const int events = events_connection.get_future().get();

  // The audio and the video track share the id 1, as mpv numbers tracks per type. The page's list
  // is expected to leave out the video track, to call "sub" "subtitle", and to carry the external
  // file's name as "url".
  const char* tracks = R"([{"id":1,"type":"audio","codec":"aac","lang":"en","default":true},)"
                       R"({"id":2,"type":"sub","title":"Mine","codec":"subrip","external":true,)"
                       R"("external-filename":"https://h/s.srt"},{"id":1,"type":"video","codec":"h264"}])";
  // The second chapter has no title, so its entry is expected without that member rather than with
  // an empty one. Seconds become milliseconds: 61.5 gives 61500.0.
  const char* chapters = R"([{"title":"Opening","time":0},{"time":61.5}])";
  const Step kSteps[] = {
      {"a file starts, loads and plays",
       // The replies to the subscriptions come on this connection too.
       "{\"request_id\":0,\"error\":\"success\"}\n"
       "{\"event\":\"start-file\",\"playlist_entry_id\":1}\n{\"event\":\"file-loaded\"}\n"
       "{\"event\":\"playback-restart\"}\n",
       {},
       {info("external mpv connected version=\"mpv fake\""),
        R"({"type":"player-event","name":"start","external":true})",
        R"({"type":"player-event","name":"loaded","external":true})",
        R"({"type":"player-event","name":"restart","external":true})"}},
      {"what the player passes over",
       "{\"event\":\"seek\"}\n{\"event\":\"idle\"}\n{\"event\":\"video-reconfig\"}\n{\"event\":42}\n"
       "{\"no event\":true}\n[1,2]\n" + change("media-title", 16, "\"A film\"") +
           "{\"event\":\"property-change\",\"data\":true}\n{\"event\":\"property-change\",\"name\":3,\"data\":true}\n" +
           change("pause", 3, "true"),
       {},
       {R"({"type":"player-state","paused":true,"external":true})"}},
      {"each watched property",
       change("duration", 1, "60.5") + change("paused-for-cache", 4, "false") + change("seeking", 5, "true") +
           change("idle-active", 6, "false") + change("volume", 7, "50") + change("volume-max", 8, "130") +
           change("mute", 9, "true") + change("speed", 10, "1.25") + change("aid", 11, "\"1\"") +
           change("sid", 12, "\"no\"") + change("track-list", 13, tracks) + change("chapter-list", 14, chapters) +
           change("fullscreen", 15, "true") + change("time-pos", 0, "12.5"),
       {},
       {R"({"type":"player-state","durationMs":60500.0,"external":true})",
        R"({"type":"player-state","buffering":false,"external":true})",
        R"({"type":"player-state","seeking":true,"external":true})",
        R"({"type":"player-state","idle":false,"external":true})",
        R"({"type":"player-state","volume":0.5,"external":true})",
        R"({"type":"player-state","maxVolume":1.3,"external":true})",
        R"({"type":"player-state","muted":true,"external":true})",
        R"({"type":"player-state","speed":1.25,"external":true})",
        R"({"type":"player-state","audio":"1","external":true})",
        R"({"type":"player-state","subtitle":null,"external":true})",
        R"({"type":"player-tracks","tracks":[)"
        R"({"id":"1","type":"audio","language":"en","codec":"aac","default":true,"forced":false,)"
        R"("hearingImpaired":false,"visualImpaired":false,"external":false},)"
        R"({"id":"2","type":"subtitle","title":"Mine","codec":"subrip","default":false,"forced":false,)"
        R"("hearingImpaired":false,"visualImpaired":false,"external":true,"url":"https://h/s.srt"}],"external":true})",
        R"({"type":"player-chapters","chapters":[{"title":"Opening","startMs":0.0},{"startMs":61500.0}],)"
        R"("external":true})",
        R"({"type":"player-state","fullscreen":true,"external":true})",
        R"({"type":"player-state","positionMs":12500.0,"external":true})"}},
      {"values that give no state",
       change("pause", 3) + change("speed", 10, "null") + change("aid", 11, "\"auto\"") +
           change("volume", 7, "\"loud\"") + change("duration", 1, "null") +
           change("demuxer-cache-state", 2, R"({"seekable-ranges":[{"start":10,"end":20},{"start":0,"end":5}]})"),
       {},
       {R"({"type":"player-state","paused":false,"external":true})",
        R"({"type":"player-state","external":true})",
        R"({"type":"player-state","audio":null,"external":true})",
        R"({"type":"player-state","buffered":[{"startMs":0.0,"endMs":5000.0},{"startMs":10000.0,"endMs":20000.0}],)"
        R"("external":true})"}},
      {"a position soon after the last",
       change("mute", 9, "false") + change("time-pos", 0, "13.5"),
       {},
       {R"({"type":"player-state","muted":false,"external":true})",
        R"({"type":"player-state","positionMs":13500.0,"external":true})"}},
      {"a cache state soon after the last",
       change("demuxer-cache-state", 2, R"({"seekable-ranges":[],"reader-pts":3,"cache-end":9})"),
       {},
       {R"({"type":"player-state","buffered":[{"startMs":3000.0,"endMs":9000.0}],"external":true})"}},
      {"each way a file ends",
       end_file(R"(,"reason":"eof")") + end_file(R"(,"reason":"stop")") + end_file(R"(,"reason":"quit")") +
           end_file(R"(,"reason":"error","file_error":"loading failed")") + end_file(R"(,"reason":"redirect")") +
           end_file(R"(,"reason":"restart")") + end_file("") + end_file(R"(,"reason":4)") +
           end_file(R"(,"reason":"eof","file_error":"ffmpeg: HTTP error 404 \"Not Found\"")") +
           end_file(R"(,"reason":"error","file_error":5)") + end_file(R"(,"reason":"stop","file_error":"")"),
       {},
       {info("external ended reason=eof"),
        R"({"type":"player-ended","reason":"eof","error":null,"external":true})",
        info("external ended reason=stop"),
        R"({"type":"player-ended","reason":"stop","error":null,"external":true})",
        info("external ended reason=quit"),
        R"({"type":"player-ended","reason":"quit","error":null,"external":true})",
        warn("external ended reason=error error=\"loading failed\""),
        R"({"type":"player-ended","reason":"error","error":"loading failed","external":true})",
        info("external ended reason=redirect"),
        R"({"type":"player-ended","reason":"redirect","error":null,"external":true})",
        info("external ended reason=unknown"),
        R"({"type":"player-ended","reason":"unknown","error":null,"external":true})",
        info("external ended reason=unknown"),
        R"({"type":"player-ended","reason":"unknown","error":null,"external":true})",
        info("external ended reason=unknown"),
        R"({"type":"player-ended","reason":"unknown","error":null,"external":true})",
        // Only the cause the embedded player keeps from mpv's log gives a status.
        warn("external ended reason=eof error=\"ffmpeg: HTTP error 404 \"Not Found\"\""),
        R"({"type":"player-ended","reason":"eof","error":"ffmpeg: HTTP error 404 \"Not Found\"","external":true})",
        info("external ended reason=error"),
        R"({"type":"player-ended","reason":"error","error":null,"external":true})",
        warn("external ended reason=stop error=\"\""),
        R"({"type":"player-ended","reason":"stop","error":"","external":true})"}},
      {"requests mpv refuses",
       "",
       [](ExternalMpvHandle& player) {
         // The quotes inside the key test the escaping: the log shows the command as JSON with \"
         // in it, and the page's event, which holds that text inside a JSON string, has it escaped
         // a second time.
         player.send(player::PlayerCommand::Command{{"keypress", "a \"b\""}});
         player.send(player::PlayerCommand::Set{"nonsense", "1"});
       },
       {warn(R"(mpv command ["keypress", "a \"b\""]: invalid parameter)"),
        R"({"type":"error","message":"mpv command [\"keypress\", \"a \\\"b\\\"\"]: invalid parameter"})",
        warn("mpv set nonsense=1: property not found"),
        R"({"type":"error","message":"mpv set nonsense=1: property not found"})"}},
      {"sync", "", [](ExternalMpvHandle& player) { player.send(player::PlayerCommand::Sync{}); },
       {R"({"type":"player-state","positionMs":14500.0,"external":true})",
        R"({"type":"player-state","durationMs":60500.0,"external":true})",
        R"({"type":"player-state","buffered":[{"startMs":0.0,"endMs":30000.0}],"external":true})",
        R"({"type":"player-state","paused":false,"external":true})",
        R"({"type":"player-state","buffering":false,"external":true})",
        R"({"type":"player-state","seeking":false,"external":true})",
        R"({"type":"player-state","idle":false,"external":true})",
        R"({"type":"player-state","volume":0.75,"external":true})",
        R"({"type":"player-state","maxVolume":1.3,"external":true})",
        R"({"type":"player-state","muted":false,"external":true})",
        R"({"type":"player-state","speed":1.0,"external":true})",
        R"({"type":"player-state","audio":"1","external":true})",
        R"({"type":"player-state","subtitle":"2","external":true})",
        R"({"type":"player-tracks","tracks":[)"
        R"({"id":"1","type":"audio","language":"en","codec":"aac","default":true,"forced":false,)"
        R"("hearingImpaired":false,"visualImpaired":false,"external":false}],"external":true})",
        R"({"type":"player-chapters","chapters":[],"external":true})",
        R"({"type":"player-state","fullscreen":false,"external":true})"}},
      {"the end of the session", "", [](ExternalMpvHandle& player) { player.quit(); },
       {info("external mpv exited status=signal: 15 (SIGTERM)"), R"({"type":"external-ended","error":null})"}},
  };

  // Grows over the whole session, because the transcript is never emptied. With a log the first
  // step brings 4 lines and the second 1, so the second waits for 5; without one the counts are 3
  // and 4.
  Lines expected;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    const Lines heard = transcript.as_kept(step.heard);
    expected.insert(expected.end(), heard.begin(), heard.end());
    // Written before the page's requests, and only once the step before has been heard in full or
    // timed out, so that lines of two steps do not mix.
    if (!step.mpv_says.empty()) testing::write_text(events, step.mpv_says);
    if (step.page_asks) step.page_asks(*run.handle);
    // This only waits for enough lines; what they say, and any surplus, is checked by the
    // comparison at the end. A time-out does not stop the test, so that the comparison can still
    // show what was missing.
    EXPECT_TRUE(transcript.wait_for(expected.size())) << "heard " << transcript.lines().size() << " of " << expected.size();
  }
  // Both threads end because the last step made the player quit. They are joined before the
  // transcript is read for good, so nothing can be added to it afterwards.
  mpv.join();
  run.thread.join();
  // The process has already been reported as ended, so its id may by now belong to another one;
  // `run` must not keep it.
  run.pid = -1;
  // Picks up records written after the last event, which no further event would bring in. Without
  // this an unexpected late record would go unnoticed.
  transcript.take_log();
  EXPECT_EQ(transcript.lines(), expected);
}

}  // namespace
}  // namespace palomerine::core::external
