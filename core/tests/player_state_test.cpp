// player_state_test.cpp: the page's events for watched properties, the rate
// limit of the busy ones, and "player-ended".
#include "core/src/player/player_state.h"

#include <gtest/gtest.h>

#include "base/src/json_reader.h"
#include "core/src/bridge/outbound_json.h"
#include "core/src/embedded/sync_events.h"
#include "core/src/player/property_throttle.h"

namespace palomerine::core::player {
namespace {

using namespace std::chrono_literals;

// Broken JSON in a table row is reported with its text, and a default value is returned so that
// the remaining rows still run.
base::JsonValue json(std::string_view text) {
  base::Result<base::JsonValue, base::JsonError> value = base::read_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.has_value() ? std::move(value).value() : base::JsonValue{};
}

// The player whose events carry the page's "external" as given.
const PlayerKind& player_of(bool external) { return external ? kExternalPlayer : kEmbeddedPlayer; }

// The event's JSON text, or "nothing".
std::string event_text(std::string_view name, const base::JsonValue& value, bool external) {
  // An empty optional means that the property gives the page no event. That differs from an event
  // with an empty delta, which still has its type.
  std::optional<bridge::Outbound> event = apply_mpv_property(name, value, player_of(external));
  return event ? bridge::outbound_to_json(*event) : "nothing";
}

TEST(ApplyMpvProperty, EachPropertyGivesItsDelta) {
  // Times turn from seconds into milliseconds (12.5 gives 12500) and volumes from percent into a
  // fraction (130 gives 1.3). A value of the wrong kind is treated by property: time-pos and
  // volume give no event, speed gives an empty delta, and flags such as pause read as false. A
  // track id must be a text of digits, or it becomes null. Passthrough needs a format that starts
  // with "spdif". Fullscreen is reported for the external player alone.
  const struct {
    const char* name;
    const char* value;  // JSON
    bool external;
    const char* event;
  } kCases[] = {
      {"time-pos", "12.5", false, R"({"type":"player-state","positionMs":12500.0})"},
      {"time-pos", "3", false, R"({"type":"player-state","positionMs":3000.0})"},
      {"time-pos", "-2", false, R"({"type":"player-state","positionMs":-2000.0})"},
      {"time-pos", "null", false, "nothing"},
      {"time-pos", "\"12\"", false, "nothing"},
      {"duration", "7200.5", false, R"({"type":"player-state","durationMs":7200500.0})"},
      {"volume", "50", false, R"({"type":"player-state","volume":0.5})"},
      {"volume-max", "130", false, R"({"type":"player-state","maxVolume":1.3})"},
      {"volume", "true", false, "nothing"},
      {"speed", "1.25", false, R"({"type":"player-state","speed":1.25})"},
      {"speed", "null", false, R"({"type":"player-state"})"},
      {"speed", "null", true, R"({"type":"player-state","external":true})"},
      {"pause", "true", false, R"({"type":"player-state","paused":true})"},
      {"pause", "null", false, R"({"type":"player-state","paused":false})"},
      {"pause", "1", false, R"({"type":"player-state","paused":false})"},
      {"paused-for-cache", "true", false, R"({"type":"player-state","buffering":true})"},
      {"seeking", "false", false, R"({"type":"player-state","seeking":false})"},
      {"idle-active", "true", true, R"({"type":"player-state","idle":true,"external":true})"},
      {"mute", "true", false, R"({"type":"player-state","muted":true})"},
      {"aid", "\"3\"", false, R"({"type":"player-state","audio":"3"})"},
      {"aid", "\"no\"", false, R"({"type":"player-state","audio":null})"},
      {"aid", "\"auto\"", false, R"({"type":"player-state","audio":null})"},
      {"aid", "\"\"", false, R"({"type":"player-state","audio":null})"},
      {"aid", "null", false, R"({"type":"player-state","audio":null})"},
      {"aid", "3", false, R"({"type":"player-state","audio":null})"},
      {"aid", "\"-3\"", false, R"({"type":"player-state","audio":null})"},
      {"sid", "\"12\"", false, R"({"type":"player-state","subtitle":"12"})"},
      {"sid", "\"no\"", false, R"({"type":"player-state","subtitle":null})"},
      {"fullscreen", "true", false, "nothing"},
      {"fullscreen", "true", true, R"({"type":"player-state","fullscreen":true,"external":true})"},
      {"fullscreen", "\"yes\"", true, R"({"type":"player-state","fullscreen":false,"external":true})"},
      {"audio-params", R"({"format":"spdif-ac3","channel-count":2})", false,
       R"({"type":"player-state","passthrough":true})"},
      {"audio-params", R"({"format":"spdif"})", false, R"({"type":"player-state","passthrough":true})"},
      {"audio-params", R"({"format":"spdi"})", false, R"({"type":"player-state","passthrough":false})"},
      {"audio-params", R"({"format":"floatp"})", false, R"({"type":"player-state","passthrough":false})"},
      {"audio-params", R"({"format":5})", false, R"({"type":"player-state","passthrough":false})"},
      {"audio-params", "null", false, R"({"type":"player-state","passthrough":false})"},
      {"hwdec-current", "\"vaapi\"", false, "nothing"},
      {"Time-Pos", "1", false, "nothing"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.value);
    EXPECT_EQ(event_text(c.name, json(c.value), c.external), c.event);
  }
}

TEST(ApplyMpvProperty, BufferedRangesAreSortedAndAlwaysPresent) {
  // Ranges come from seekable-ranges, or from reader-pts to cache-end when that list is empty or
  // absent. Entries without two numeric ends are dropped, as are those that overflow: 1e306
  // seconds times 1000 is 1e309, above the largest double of about 1.8e308, and JSON has no way to
  // write an infinity. Whatever the input, the event carries a list, so the page can replace its
  // old ranges with an empty one.
  const struct {
    const char* value;
    const char* buffered;
  } kCases[] = {
      {R"({"seekable-ranges":[{"start":10,"end":20},{"start":0,"end":5}]})",
       R"([{"startMs":0.0,"endMs":5000.0},{"startMs":10000.0,"endMs":20000.0}])"},
      {R"({"seekable-ranges":[],"reader-pts":3,"cache-end":9})", R"([{"startMs":3000.0,"endMs":9000.0}])"},
      // Taken as it stands: no check that the end lies after the start.
      {R"({"reader-pts":9,"cache-end":3})", R"([{"startMs":9000.0,"endMs":3000.0}])"},
      // Seekable ranges win over the reader's position.
      {R"({"seekable-ranges":[{"start":1,"end":2}],"reader-pts":3,"cache-end":9})",
       R"([{"startMs":1000.0,"endMs":2000.0}])"},
      // Equal starts keep their order.
      {R"({"seekable-ranges":[{"start":1,"end":4},{"start":1,"end":2},{"start":0.5,"end":1}]})",
       R"([{"startMs":500.0,"endMs":1000.0},{"startMs":1000.0,"endMs":4000.0},{"startMs":1000.0,"endMs":2000.0}])"},
      {R"({"seekable-ranges":[{"start":"x","end":3},{"end":4},7,null]})", "[]"},
      {R"({"reader-pts":3})", "[]"},
      {"null", "[]"},
      {"[1,2]", "[]"},
      // Seconds whose milliseconds overflow a double would be infinities.
      {R"({"seekable-ranges":[{"start":1e306,"end":2e306},{"start":1,"end":2}]})",
       R"([{"startMs":1000.0,"endMs":2000.0}])"},
      {R"({"reader-pts":0,"cache-end":1.7e308})", "[]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(event_text("demuxer-cache-state", json(c.value), false),
              std::string(R"({"type":"player-state","buffered":)") + c.buffered + "}");
  }
}

TEST(ApplyMpvProperty, TrackAndChapterListsBecomeTheirEvents) {
  // The video track is left out, "sub" becomes "subtitle" and numeric ids become texts. A missing
  // title, language or url is omitted, while the flags are written even when false.
  EXPECT_EQ(event_text("track-list",
                       json(R"([{"id":1,"type":"video","codec":"h264"},
                                {"id":1,"type":"audio","codec":"aac","lang":"eng","default":true},
                                {"id":2,"type":"sub","codec":"subrip","external":true,
                                 "external-filename":"http://h/s.srt","title":"Mine"}])"),
                       true),
            R"({"type":"player-tracks","tracks":[)"
            R"({"id":"1","type":"audio","language":"eng","codec":"aac","default":true,"forced":false,)"
            R"("hearingImpaired":false,"visualImpaired":false,"external":false},)"
            R"({"id":"2","type":"subtitle","title":"Mine","codec":"subrip","default":false,"forced":false,)"
            R"("hearingImpaired":false,"visualImpaired":false,"external":true,"url":"http://h/s.srt"}],)"
            R"("external":true})");
  // A value that is not an array still gives an event with an empty list.
  EXPECT_EQ(event_text("track-list", json("{}"), false), R"({"type":"player-tracks","tracks":[]})");
  // The entry 5 is no object but stays in the list as a chapter without a title at 0, unlike a
  // malformed buffered range, which is dropped.
  EXPECT_EQ(event_text("chapter-list", json(R"([{"time":61.5,"title":"Two"},5])"), false),
            R"({"type":"player-chapters","chapters":[{"title":"Two","startMs":61500.0},{"startMs":0.0}]})");
  EXPECT_EQ(event_text("chapter-list", json("null"), false), R"({"type":"player-chapters","chapters":[]})");
}

TEST(ApplyMpvProperty, SyncTranslatesAsTheEmbeddedPlayer) {
  std::optional<bridge::Outbound> event = embedded::sync_property_event("volume", json("25"));
  ASSERT_TRUE(event);
  EXPECT_EQ(bridge::outbound_to_json(*event), R"({"type":"player-state","volume":0.25})");
  // The embedded player gives no event for fullscreen, which shows that sync uses that player's
  // translation and not the external one's.
  EXPECT_FALSE(embedded::sync_property_event("fullscreen", json("true")));
}

TEST(ParseHttpErrorStatus, TheStatusComesFromTheCause) {
  const std::optional<std::string> none;
  // The three characters after the first "HTTP error " must form one number. "+40" passes as 40,
  // but "+4" and "40" are too short, "-40" has a sign that is refused, and with two spaces the
  // three characters are " 40", which is no number. What follows them is ignored, so "999 x" gives
  // 999. There is no range check, so 000 gives 0.
  const struct {
    std::optional<std::string> cause;
    std::optional<std::uint16_t> status;
  } kCases[] = {
      {"HTTP error 404 Not Found", 404},
      {"ffmpeg: HTTP error 404 Not Found", 404},
      {"HTTP error 503", 503},
      {"HTTP error 000", 0},
      {"HTTP error 999 x", 999},
      {"HTTP error +40", 40},
      {"HTTP error 4x4", std::nullopt},
      {"HTTP error 40", std::nullopt},
      {"HTTP error +4", std::nullopt},
      {"HTTP error -40", std::nullopt},
      {"HTTP error  404", std::nullopt},
      {"http error 404", std::nullopt},
      // The first occurrence decides.
      {"HTTP error xyz, then HTTP error 404", std::nullopt},
      {"curl: (7) Failed to connect", std::nullopt},
      {none, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cause.value_or("<no cause>"));
    // The cause, reason and error go through unchanged whether or not a status is found.
    const bridge::Outbound event = parse_http_error_status(kEmbeddedPlayer, "error", "loading failed", c.cause);
    const auto& ended = std::get<bridge::Outbound::PlayerEnded>(event.value);
    EXPECT_EQ(ended.status, c.status);
    EXPECT_EQ(ended.cause, c.cause);
    EXPECT_EQ(ended.reason, "error");
    EXPECT_EQ(ended.error, "loading failed");
  }
  // The two texts show what is omitted: status, cause and external disappear when they do not
  // apply, while error is written as null.
  EXPECT_EQ(bridge::outbound_to_json(parse_http_error_status(kExternalPlayer, "error", "loading failed", "HTTP error 404 Not Found")),
            R"({"type":"player-ended","reason":"error","error":"loading failed","status":404,)"
            R"("cause":"HTTP error 404 Not Found","external":true})");
  EXPECT_EQ(bridge::outbound_to_json(parse_http_error_status(kEmbeddedPlayer, "eof", std::nullopt, std::nullopt)),
            R"({"type":"player-ended","reason":"eof","error":null})");
}

// gtest builds a new fixture for each test, so each one starts with an empty throttle. Time is
// passed in as an argument, which lets the tests hit exact milliseconds without sleeping.
class Throttle : public ::testing::Test {
 protected:
  // Milliseconds after an arbitrary start.
  static ThrottleClock::time_point at(int ms) { return ThrottleClock::time_point{} + 1h + std::chrono::milliseconds(ms); }
  // Returns the pair to send now, or nothing when the value is held back for a later flush.
  std::optional<PropertyValue> change(const char* name, double value, int ms) {
    return throttle_property(throttle_, name, base::JsonValue(value), at(ms));
  }
  static double number(const PropertyValue& pair) { return std::get<double>(pair.second.value); }
  PropertyThrottle throttle_;
};

TEST_F(Throttle, HeldValuesAreReplacedAndDrainedOnce) {
  // The first value of a name passes at once, as there is no earlier pass to measure from. It
  // starts the 250 ms interval that holds the next two.
  ASSERT_TRUE(change("time-pos", 0.0, 0));
  EXPECT_FALSE(change("time-pos", 0.1, 100));
  EXPECT_FALSE(change("time-pos", 0.2, 200));
  // One millisecond short of the interval, so the value stays held and the flush must not lose it.
  EXPECT_TRUE(flush_throttled(throttle_, at(249)).empty());
  // 260 ms after the pass the value is due. There is one entry with 0.2, because the newer value
  // replaced 0.1 instead of queueing behind it.
  const std::vector<PropertyValue> drained = flush_throttled(throttle_, at(260));
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_EQ(drained[0].first, "time-pos");
  EXPECT_EQ(number(drained[0]), 0.2);
  // Draining removes the value, so a later flush does not send it again. The change that follows
  // at 400 is 140 ms after the drain at 260 but 400 ms after the pass at 0, so it is held just
  // because the drain was recorded as a pass.
  EXPECT_TRUE(flush_throttled(throttle_, at(1000)).empty());
  // The drain counts as a pass.
  EXPECT_FALSE(change("time-pos", 0.3, 400));
}

TEST_F(Throttle, APassDiscardsTheHeldValue) {
  ASSERT_TRUE(change("demuxer-cache-state", 1.0, 0));
  EXPECT_FALSE(change("demuxer-cache-state", 2.0, 200));
  // 300 ms after the first pass the new value goes straight through. The held 2.0 is now out of
  // date, and a flush that still sent it would take the page back to an older state.
  const std::optional<PropertyValue> passed = change("demuxer-cache-state", 3.0, 300);
  ASSERT_TRUE(passed);
  EXPECT_EQ(number(*passed), 3.0);
  EXPECT_TRUE(flush_throttled(throttle_, at(10'000)).empty());
  EXPECT_TRUE(throttle_.pending.empty());
}

TEST_F(Throttle, OnlyTheBusyPropertiesAreLimited) {
  // Ten changes 10 ms apart pass, although a limited name would let just the first through.
  for (int ms = 0; ms < 100; ms += 10) EXPECT_TRUE(change("pause", 1.0, ms));
  EXPECT_TRUE(change("time-pos", 1.0, 0));
  // Each throttled name has its own time.
  EXPECT_TRUE(change("demuxer-cache-state", 1.0, 10));
  // 249 ms after its pass at 0, one short of the interval.
  EXPECT_FALSE(change("time-pos", 2.0, 249));
  // 239 ms after its own pass at 10, so it is held as well, and it stays pending for the flush
  // below.
  EXPECT_FALSE(change("demuxer-cache-state", 2.0, 249));
  // Exactly 250 ms is enough: the limit is inclusive. This pass also discards the held 2.0.
  EXPECT_TRUE(change("time-pos", 3.0, 250));
  // At 260 the cache state is due, 250 ms after its pass at 10, while time-pos has nothing held
  // since its pass at 250.
  const std::vector<PropertyValue> drained = flush_throttled(throttle_, at(260));
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_EQ(drained[0].first, "demuxer-cache-state");
  EXPECT_EQ(number(drained[0]), 2.0);
}

TEST_F(Throttle, KeepsNothingOfTheNamesItDoesNotLimit) {
  // A player may report any names: the throttle remembers only its own two.
  for (int i = 0; i < 1000; ++i) {
    // Each name is sent twice in the same millisecond, and both pass, so there is no interval for
    // these names.
    const std::string name = "p" + std::to_string(i);
    EXPECT_TRUE(change(name.c_str(), 1.0, i));
    EXPECT_TRUE(change(name.c_str(), 2.0, i));
  }
  EXPECT_TRUE(change("time-pos", 1.0, 0));
  EXPECT_TRUE(change("demuxer-cache-state", 1.0, 10));
  EXPECT_FALSE(change("demuxer-cache-state", 2.0, 20));
  // The names come out in alphabetical order, although time-pos passed first, so the expected list
  // is sorted by name and not by time.
  std::vector<std::string> recorded;
  for (const auto& entry : throttle_.last_passed) recorded.push_back(entry.first);
  EXPECT_EQ(recorded, (std::vector<std::string>{"demuxer-cache-state", "time-pos"}));
  // The one held value is the second cache state, from 20 ms, 10 ms after that name's pass.
  EXPECT_EQ(throttle_.pending.size(), 1u);
}

}  // namespace
}  // namespace palomerine::core::player
