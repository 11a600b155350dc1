// mpris_state_test.cpp: the media controls' state under a hand-set clock:
// track ids, the extrapolated position, the seek rule; and the D-Bus values
// made from it: properties, metadata, texts cleaned for the bus, and the media
// key of each method call.
#include "app/src/media/linux/mpris_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/src/media/linux/mpris_values.h"
#include "app/tests/media_key_text.h"

namespace palomerine::app::media {
namespace {

using namespace std::chrono_literals;
using core::now_playing::MediaSnapshot;
using core::now_playing::media_time_from_ms;

// Time is an argument of the functions that apply a snapshot or read the position, so the tests
// move the clock by adding to kStart and never sleep. Each test feeds snapshots into an MprisState
// through apply_media_snapshot, whose result says whether the change was a seek, then reads the
// state directly or through the D-Bus values built from it. Those values are compared as annotated
// GVariant text, which checks type and content at once. The 1000 s offset leaves room for a
// reading earlier than the start.
const Instant kStart = Instant{} + 1000s;

// Fields not set here keep their defaults, so there is no subtitle, artwork or duration unless a
// test adds it. Items play unless the caller says otherwise.
MediaSnapshot snapshot(std::string title, double position_ms, bool playing = true) {
  MediaSnapshot s;
  s.title = std::move(title);
  s.position = media_time_from_ms(position_ms);
  s.playing = playing;
  return s;
}

// Uses up the caller's reference, so each call needs a value made for it. A null value, the answer
// for an unknown property, becomes "(none)".
std::string printed(GVariant* value) {
  if (!value) return "(none)";
  gchar* text = g_variant_print(value, TRUE);
  std::string out = text;
  g_free(text);
  g_variant_unref(value);
  return out;
}

TEST(MprisState, TrackIdsCountDistinctTracks) {
  MprisState state;
  MediaSnapshot film = snapshot("Film", 0);
  apply_media_snapshot(state, &film, kStart);
  EXPECT_EQ(mpris_track_id(state), "/app/palomerine/Desktop/track/1");
  apply_media_snapshot(state, &film, kStart + 1s);
  // The same item applied again keeps its number.
  EXPECT_EQ(state.track_counter, 1u);

  // A new subtitle is a new track, and a jump there is no seek.
  MediaSnapshot part_two = snapshot("Film", 90'000);
  part_two.subtitle = "Part 2";
  // For the same track, going from 0 to 90,000 ms within 2 s would be far beyond the threshold;
  // the change of subtitle is what makes the result false.
  EXPECT_FALSE(apply_media_snapshot(state, &part_two, kStart + 2s));
  EXPECT_EQ(state.track_counter, 2u);

  // Nothing playing keeps the counter: the next item gets the next number.
  apply_media_snapshot(state, nullptr, kStart + 3s);
  EXPECT_EQ(state.track_counter, 2u);
  EXPECT_FALSE(state.title);
  EXPECT_FALSE(state.last_update);
  // This item was track 2 before the pause with nothing playing. It comes back as 3, because the
  // cleared state no longer knows it and only the counter survived.
  apply_media_snapshot(state, &part_two, kStart + 4s);
  EXPECT_EQ(mpris_track_id(state), "/app/palomerine/Desktop/track/3");
}

// The new position is compared with the one extrapolated from the first update. While playing, 10
// s after 60,000 ms the expected position is 70,000: 71,500 is off by exactly 1,500 ms and is no
// seek, 71,500.25 is one. Being behind counts as well, and a paused item is expected to stay at
// 60,000.
TEST(MprisState, AJumpBeyondTheThresholdIsASeek) {
  const struct {
    const char* name;
    bool playing;
    double new_position_ms;
    std::chrono::nanoseconds since;  // from the update at 60,000 ms
    bool seek;
    std::int64_t position_us;  // after the update, at its time
  } kCases[] = {
      {"playing, on time", true, 70'000, 10s, false, 70'000'000},
      {"playing, 5 s ahead", true, 75'000, 10s, true, 75'000'000},
      {"exactly the threshold", true, 71'500, 10s, false, 71'500'000},
      {"just beyond it", true, 71'500.25, 10s, true, 71'500'250},
      {"behind", true, 60'000, 10s, true, 60'000'000},
      {"paused: the position does not advance", false, 62'000, 10s, true, 62'000'000},
      {"paused, unchanged", false, 60'000, 10s, false, 60'000'000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    MprisState state;
    MediaSnapshot first = snapshot("Film", 60'000, c.playing);
    apply_media_snapshot(state, &first, kStart);
    MediaSnapshot second = snapshot("Film", c.new_position_ms, c.playing);
    // Nanoseconds don't convert implicitly to a coarser clock duration, so the cast keeps this
    // compiling whatever the clock's unit is.
    const Instant then = kStart + std::chrono::duration_cast<Instant::duration>(c.since);
    EXPECT_EQ(apply_media_snapshot(state, &second, then), c.seek);
    // Read at the moment of the update, so nothing is extrapolated: the new position is taken over
    // whether or not it was a seek. Fractions of a millisecond survive, 71,500.25 ms giving
    // 71,500,250 microseconds.
    EXPECT_EQ(mpris_position_us(state, then), c.position_us);
  }
}

TEST(MprisState, PositionExtrapolatesOnlyWhilePlaying) {
  MprisState state;
  // Before the first snapshot there is nothing to extrapolate from, and the position is 0.
  EXPECT_EQ(mpris_position_us(state, kStart), 0);
  MediaSnapshot playing = snapshot("Film", 1'000);
  apply_media_snapshot(state, &playing, kStart);
  // 1,000 ms plus 2,500 ms elapsed is 3,500 ms, given in microseconds.
  EXPECT_EQ(mpris_position_us(state, kStart + 2500ms), 3'500'000);
  EXPECT_EQ(mpris_position_us(state, kStart - 5s), 1'000'000);  // a clock that reads earlier adds nothing
  // Changes the flag alone and leaves the time of the last update in place, so only the flag can
  // stop the advance.
  state.playing = false;
  EXPECT_EQ(mpris_position_us(state, kStart + 2500ms), 1'000'000);
  // Converting a NaN or an out-of-range double to an integer is undefined in C++. NaN has to give
  // 0, and huge values the nearest end of the 64-bit range.
  state.position_ms = std::nan("");
  EXPECT_EQ(mpris_position_us(state, kStart), 0);
  state.position_ms = 1e300;
  EXPECT_EQ(mpris_position_us(state, kStart), std::numeric_limits<std::int64_t>::max());
  state.position_ms = -1e300;
  EXPECT_EQ(mpris_position_us(state, kStart), std::numeric_limits<std::int64_t>::min());
}

TEST(MprisValues, PropertiesFollowTheState) {
  MprisState state;
  const struct {
    const char* name;
    const char* empty;
    const char* with_item;
  } kCases[] = {
      {"PlaybackStatus", "'Stopped'", "'Paused'"},
      {"Metadata", "@a{sv} {}",
       "{'mpris:trackid': <objectpath '/app/palomerine/Desktop/track/1'>, 'xesam:title': <'Film'>, "
       "'xesam:artist': <['Part 1']>, 'mpris:artUrl': <'https://example.com/a b.jpg'>, "
       "'mpris:length': <int64 5400000000>}"},
      {"Position", "int64 0", "int64 60000000"},
      {"Rate", "1.0", "1.0"},
      {"Volume", "1.0", "1.0"},
      {"MinimumRate", "1.0", "1.0"},
      {"MaximumRate", "1.0", "1.0"},
      {"CanGoNext", "false", "true"},
      {"CanGoPrevious", "false", "false"},
      {"CanPlay", "false", "true"},
      {"CanPause", "false", "true"},
      {"CanSeek", "false", "true"},
      {"CanControl", "true", "true"},
      {"Shuffle", "(none)", "(none)"},
  };
  // Has to run before the item is applied below, since both loops share one state and this one
  // expects it empty.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printed(mpris_player_property(state, c.name, kStart)), c.empty);
  }
  MediaSnapshot item = snapshot("Film", 60'000, false);
  item.subtitle = "Part 1";
  item.artwork = "https://example.com/a b.jpg";
  item.duration = media_time_from_ms(5'400'000);
  // Only next is set, so CanGoNext turns true while CanGoPrevious stays false even with an item.
  item.next = true;
  apply_media_snapshot(state, &item, kStart);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Read 3 s after the update, and Position is still 60000000, because the item is paused.
    EXPECT_EQ(printed(mpris_player_property(state, c.name, kStart + 3s)), c.with_item);
  }
  // No subtitle, no duration: no artist and no length.
  MediaSnapshot bare = snapshot("Bare", 0);
  apply_media_snapshot(state, &bare, kStart);
  // The artwork key is missing too, as the bare item has none. The other title makes it track 2.
  EXPECT_EQ(printed(mpris_player_property(state, "Metadata", kStart)),
            "{'mpris:trackid': <objectpath '/app/palomerine/Desktop/track/2'>, 'xesam:title': <'Bare'>}");
}

// Root properties are looked up by name alone and don't depend on what is playing. The change
// signal's body holds the interface name, the changed properties and an empty list of invalidated
// ones; Position, Rate and Volume are not in it.
TEST(MprisValues, RootPropertiesAndTheChangeSignal) {
  const struct {
    const char* name;
    const char* value;
  } kCases[] = {
      {"Identity", "'Palomerine'"},
      {"DesktopEntry", "'app.palomerine.Desktop'"},
      {"SupportedUriSchemes", "@as []"},
      {"SupportedMimeTypes", "@as []"},
      {"CanQuit", "false"},
      {"CanRaise", "false"},
      {"HasTrackList", "false"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printed(mpris_root_property(c.name)), c.value);
  }
  EXPECT_EQ(printed(mpris_changed_properties(MprisState{}, kStart)),
            "('org.mpris.MediaPlayer2.Player', {'PlaybackStatus': <'Stopped'>, 'Metadata': <@a{sv} {}>, "
            "'CanGoNext': <false>, 'CanGoPrevious': <false>, 'CanPlay': <false>, 'CanPause': <false>, "
            "'CanSeek': <false>}, @as [])");
}

TEST(MprisValues, PageTextsAreMadeSafeForTheBus) {
  // One byte short of the limit. One more letter still fits, so "bc" loses only its "c"; the
  // two-byte character c3 a9 would end one byte past the limit and is dropped whole, which leaves
  // the text a byte shorter than allowed.
  const std::string long_text(kMaxBusTextBytes - 1, 'a');
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } kCases[] = {
      {"plain", "Film", "Film"},
      {"NUL removed", std::string("Fi\0lm", 5), "Film"},
      {"invalid UTF-8 replaced", "Fi\xff", "Fi\xef\xbf\xbd"},
      {"cut at the limit", long_text + "bc", long_text + "b"},
      {"never inside a character", long_text + "\xc3\xa9", long_text},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bus_text(c.text), c.expected);
  }
}

// An element of a D-Bus object path may hold only ASCII letters, digits and underscores and can't
// be empty. So "-" turns into "_", and each empty piece between or after dots becomes "_": "a..b."
// splits into a, nothing, b, nothing.
TEST(MprisValues, ObjectPathsOfAnyNameAreValid) {
  const struct {
    const char* name;
    const char* path;
  } kCases[] = {
      {"app.palomerine.Desktop", "/app/palomerine/Desktop"},
      {"org.example-app.Player", "/org/example_app/Player"},
      {"a..b.", "/a/_/b/_"},
      {"", "/_"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(object_path_of_name(c.name), c.path);
    // Checks the path in the form track ids use, with the largest unsigned 64-bit number as the
    // track.
    EXPECT_TRUE(g_variant_is_object_path((std::string(c.path) + "/track/18446744073709551615").c_str()));
  }
}

// Times arrive in microseconds and are cut toward zero to milliseconds: -2500999 gives -2500 and
// 999 gives 0. The parameter types must match exactly, so a plain 5, which parses as int32, gives
// no key, and neither do missing parameters. The track path of SetPosition is not compared with
// the current track.
TEST(MprisValues, MethodCallsBecomeMediaKeys) {
  const struct {
    const char* method;
    const char* parameters;  // GVariant text; null for none
    const char* key;
  } kCases[] = {
      {"Play", "()", R"({"action":"play"})"},
      {"Pause", "()", R"({"action":"pause"})"},
      {"PlayPause", "()", R"({"action":"toggle"})"},
      {"Stop", "()", R"({"action":"stop"})"},
      {"Next", "()", R"({"action":"next"})"},
      {"Previous", "()", R"({"action":"previous"})"},
      {"Seek", "(int64 -2500999,)", R"({"action":"skip","offset":-2500})"},
      {"Seek", "(int64 5000000,)", R"({"action":"skip","offset":5000})"},
      {"SetPosition", "(objectpath '/x', int64 999)", R"({"action":"seek","position":0})"},
      {"SetPosition", "(objectpath '/other/track', int64 90000000)", R"({"action":"seek","position":90000})"},
      {"Seek", "(5,)", "none"},  // int32
      {"Seek", "()", "none"},
      {"Seek", nullptr, "none"},
      {"SetPosition", "(int64 5,)", "none"},
      {"SetPosition", "(objectpath '/x', 'a')", "none"},
      {"Raise", "()", "none"},
      {"Quit", "()", "none"},
      {"OpenUri", "('https://example.com',)", "none"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.method) + " " + (c.parameters ? c.parameters : "null"));
    GVariant* parameters = c.parameters ? g_variant_ref_sink(g_variant_parse(nullptr, c.parameters, nullptr, nullptr, nullptr)) : nullptr;
    EXPECT_EQ(testing::media_key_text(media_key_for_call(c.method, parameters)), c.key);
    if (parameters) g_variant_unref(parameters);
  }
}

}  // namespace
}  // namespace palomerine::app::media
