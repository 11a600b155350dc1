// Tests of the external player's IPC lines: what we write byte for byte, and
// how mpv's replies and events are read.
#include "core/src/external/ipc_protocol.h"

#include <gtest/gtest.h>

#include "base/src/json_encode.h"
#include "core/tests/mpv_event_words.h"

namespace palomerine::core::external {
namespace {

using base::JsonValue;

// Feeds literal lines to the protocol functions and compares the outcome as text. Outgoing lines
// are compared whole, with their final newline. An incoming line goes either to reply_to, with the
// number of the awaited request, or to event_object, whose object is then moved into
// read_ipc_event. Parsed values are turned back into JSON text by this helper, so one string
// comparison covers both type and content.
std::string data_text(const JsonValue& value) { return base::json_text(value); }

TEST(IpcProtocol, RequestLinesAreCompactWithSortedKeys) {
  using Texts = std::vector<std::string>;
  EXPECT_EQ(request_line(Texts{"disable_event", "all"}, 1),
            "{\"command\":[\"disable_event\",\"all\"],\"request_id\":1}\n");
  // The load goes by name, without the index.
  EXPECT_EQ(request_line(player::PlayerCommand::Load{"http://h/v \"x\".mkv", "replace", "start=1.000"}, 7),
            "{\"command\":{\"flags\":\"replace\",\"name\":\"loadfile\",\"options\":\"start=1.000\","
            "\"url\":\"http://h/v \\\"x\\\".mkv\"},\"request_id\":7}\n");
  // A "loadfile" of a command's own stays an array.
  EXPECT_EQ(request_line(Texts{"loadfile", "u", "append"}, 2),
            "{\"command\":[\"loadfile\",\"u\",\"append\"],\"request_id\":2}\n");
  // A subscription line has no request_id, unlike the requests above. The flag picks the command:
  // 11 with true gives observe_property_string, 0 with false gives observe_property.
  EXPECT_EQ(subscription_line(0, "time-pos", false), "{\"command\":[\"observe_property\",0,\"time-pos\"]}\n");
  EXPECT_EQ(subscription_line(11, "aid", true), "{\"command\":[\"observe_property_string\",11,\"aid\"]}\n");
}

// There are two levels of outcome. An empty optional means the line does not answer request 5; a
// filled one holds the data or an error text. A line with the right id but no textual "error"
// still settles the request, as "no answer". The id must be the integer 5: 5.0 and "5" do not
// match.
TEST(IpcProtocol, RepliesAnswerOnlyTheirRequest) {
  const struct {
    const char* line;
    const char* answer;  // nullptr: not the answer to request 5
  } kCases[] = {
      {R"({"request_id":5,"error":"success","data":"mpv 0.35.1"})", "data \"mpv 0.35.1\""},
      {R"({"error":"success","request_id":5})", "data null"},
      {R"({"request_id":5,"error":"property unavailable"})", "error property unavailable"},
      {R"({"request_id":5})", "error no answer"},
      {R"({"request_id":5,"error":3})", "error no answer"},
      {R"({"request_id":4,"error":"success","data":1})", nullptr},  // a late reply
      {R"({"request_id":-5,"error":"success"})", nullptr},
      {R"({"request_id":5.0,"error":"success"})", nullptr},
      {R"({"request_id":"5","error":"success"})", nullptr},
      {R"({"event":"idle"})", nullptr},
      {"not json", nullptr},
      {"", nullptr},
      {R"([5])", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    auto reply = reply_to(c.line, 5);
    if (!c.answer) {
      EXPECT_FALSE(reply.has_value());
      continue;
    }
    ASSERT_TRUE(reply.has_value());
    // The prefix keeps data and an error with the same text apart. A success without "data" reads
    // as JSON null, hence "data null" for the second row.
    EXPECT_EQ(reply->has_value() ? "data " + data_text(reply->value()) : "error " + reply->error(), c.answer);
  }
}

// The line must parse as an object that has the key "event". An array holding that word, a reply
// and a cut-off line are turned away here, before read_ipc_event sees them.
TEST(IpcProtocol, EventLinesAreObjectsWithAnEvent) {
  EXPECT_TRUE(event_object(R"({"event":"idle"})").has_value());
  EXPECT_TRUE(event_object(R"({"event":null})").has_value());  // any value of "event"
  EXPECT_FALSE(event_object(R"({"request_id":0,"error":"success"})").has_value());
  EXPECT_FALSE(event_object(R"(["event"])").has_value());
  EXPECT_FALSE(event_object("{\"event\":").has_value());
  // A track title that is not UTF-8 is read, not dropped.
  auto tracks =
      event_object("{\"event\":\"property-change\",\"name\":\"track-list\",\"data\":[{\"title\":\"a\xff.mkv\"}]}");
  ASSERT_TRUE(tracks.has_value());
  auto event = read_ipc_event(std::move(*tracks));
  ASSERT_TRUE(event.has_value());
  auto* change = std::get_if<player::MpvEvent::PropertyChange>(&event->value);
  ASSERT_NE(change, nullptr);
  // The stray byte FF comes back as EF BF BD, the UTF-8 form of the replacement character U+FFFD,
  // and the text around it is kept.
  EXPECT_EQ(data_text(change->value), "[{\"title\":\"a\xef\xbf\xbd.mkv\"}]");
}

// Every row passes event_object, so "other" comes from read_ipc_event alone. A reason that is
// missing, unrecognised or not a text reads as "unknown", and a file_error that is not a text as
// "-". The number after "change" belongs to the name: pause gives 3 even when the line says 99,
// and volume gives 7 with no id in the line.
TEST(IpcProtocol, EventsAreReadByName) {
  const struct {
    const char* line;
    const char* read;
  } kCases[] = {
      {R"({"event":"end-file","reason":"error","file_error":"loading failed"})", "end error loading failed"},
      {R"({"event":"end-file","reason":"eof"})", "end eof -"},
      {R"({"event":"end-file"})", "end unknown -"},
      {R"({"event":"end-file","reason":"aborted","file_error":7})", "end unknown -"},
      {R"({"event":"end-file","reason":5})", "end unknown -"},
      {R"({"event":"start-file","playlist_entry_id":1})", "start"},
      {R"({"event":"file-loaded"})", "loaded"},
      {R"({"event":"playback-restart"})", "restart"},
      // A change is of the row its name says, whatever id mpv gives it.
      {R"({"event":"property-change","id":3,"name":"pause","data":true})", "change 3 pause true"},
      {R"({"event":"property-change","id":99,"name":"pause","data":false})", "change 3 pause false"},
      {R"({"event":"property-change","id":0,"name":"time-pos"})", "change 0 time-pos null"},
      {R"({"event":"property-change","id":0,"data":1})", "other"},
      // Only the properties we observe: mpv may report any name.
      {R"({"event":"property-change","id":16,"name":"p1","data":1})", "other"},
      {R"({"event":"property-change","name":"audio-params","data":{"channels":"stereo"}})", "other"},
      {R"({"event":"property-change","name":"volume","data":50})", "change 7 volume 50"},
      {R"({"event":"property-change","name":1,"data":1})", "other"},
      {R"({"event":"seek"})", "other"},
      {R"({"event":42})", "other"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    auto object = event_object(c.line);
    ASSERT_TRUE(object.has_value());
    // The object is moved in and must not be used afterwards. An empty result is an event to pass
    // over, not a failure.
    std::optional<player::MpvEvent> event = read_ipc_event(std::move(*object));
    EXPECT_EQ(event ? player::mpv_event_words(*event) : "other", c.read);
  }
}

}  // namespace
}  // namespace palomerine::core::external
