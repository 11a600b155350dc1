// track_readers_test.cpp: tracks, chapters, ranges, subtitle track lists and
// ASS dialogue times out of whatever libmpv hands over.
#include "core/src/player/track_readers.h"

#include <gtest/gtest.h>

#include "base/src/json_reader.h"
#include "core/src/bridge/outbound_json.h"
#include "core/src/embedded/subtitles/dialogue_ranges.h"

namespace palomerine::core::player {
namespace {

// Bad text is recorded as a failure and an empty value returned, so the caller runs on.
// ASSERT_TRUE can't be used here because it returns without a value.
base::JsonValue json(std::string_view text) {
  base::Result<base::JsonValue, base::JsonError> value = base::read_json(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.has_value() ? std::move(value).value() : base::JsonValue{};
}

// The list goes through the reader and then the JSON writer, so the table pins both: which entries
// are kept, and which members are written or left out.
std::string tracks_text(std::string_view list) {
  return bridge::outbound_to_json(bridge::Outbound::PlayerTracks{track_from_node(json(list)), false});
}

using Ids = std::vector<std::string>;
using Internal = std::vector<InternalSubtitleTrack>;

// An entry is dropped when its id or type is unusable, but a bad member costs only that member: a
// text of the wrong kind is left out and a flag that isn't a true boolean counts as false. An
// empty title is still written, unlike a missing one. The id 18446744073709551615 is the largest
// 64-bit unsigned value and would lose digits if it passed through a double.
TEST(TrackFromNode, OnlyAudioAndSubtitleEntriesWithAnIdReachThePage) {
  const struct {
    const char* name;
    const char* list;
    const char* tracks;  // the "tracks" array as written
  } kCases[] = {
      {"video, audio and sub", R"([{"id":1,"type":"video"},{"id":1,"type":"audio"},{"id":1,"type":"sub"}])",
       R"([{"id":"1","type":"audio","default":false,"forced":false,"hearingImpaired":false,"visualImpaired":false,)"
       R"("external":false},{"id":"1","type":"subtitle","default":false,"forced":false,"hearingImpaired":false,)"
       R"("visualImpaired":false,"external":false}])"},
      {"ids that are not unsigned integers",
       R"([{"type":"audio"},{"id":1.5,"type":"audio"},{"id":-1,"type":"audio"},{"id":2.0,"type":"audio"},)"
       R"({"id":"3","type":"audio"},{"id":null,"type":"audio"}])",
       "[]"},
      {"id 7", R"([{"id":7,"type":"audio"}])",
       R"([{"id":"7","type":"audio","default":false,"forced":false,"hearingImpaired":false,"visualImpaired":false,)"
       R"("external":false}])"},
      {"every member", R"([{"id":18446744073709551615,"type":"sub","title":"","lang":"ger","codec":"subrip",)"
       R"("default":true,"forced":true,"hearing-impaired":true,"visual-impaired":true,"external":true,)"
       R"("external-filename":"/d/s.srt"}])",
       R"([{"id":"18446744073709551615","type":"subtitle","title":"","language":"ger","codec":"subrip",)"
       R"("default":true,"forced":true,"hearingImpaired":true,"visualImpaired":true,"external":true,)"
       R"("url":"/d/s.srt"}])"},
      {"members of the wrong kind", R"([{"id":2,"type":"audio","title":5,"lang":null,"codec":["aac"],)"
       R"("default":1,"forced":"yes","hearing-impaired":{},"external":"true","external-filename":false}])",
       R"([{"id":"2","type":"audio","default":false,"forced":false,"hearingImpaired":false,"visualImpaired":false,)"
       R"("external":false}])"},
      {"wrong kinds of elements and types", R"([null,1,"sub",[],{"id":1},{"id":1,"type":"Sub"},{"id":1,"type":5}])", "[]"},
      {"not an array", R"({"id":1,"type":"audio"})", "[]"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tracks_text(c.list), std::string(R"({"type":"player-tracks","tracks":)") + c.tracks + "}");
  }
}

TEST(TrackFromNode, AHugeTitleTravelsWhole) {
  // 1 << 20 is 1,048,576 characters, enough to show a limit or cut on the way.
  const std::string title(1 << 20, 'x');
  const std::vector<bridge::Track> tracks =
      track_from_node(json(R"([{"id":1,"type":"sub","title":")" + title + R"("}])"));
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].title, title);
}

TEST(ReadChapterList, EveryElementIsAChapter) {
  // Elements are never skipped, so a chapter's place in the result matches its place in the list.
  // The bare 5 and the time "9" both become chapters at 0. Times are seconds times 1000: 61.5
  // gives 61500, while 1e306 would give 1e309, above the largest double.
  const std::vector<bridge::Chapter> chapters = read_chapter_list(
      json(R"([{"time":61.5,"title":"Intro"},{"time":120},5,{"time":"9","title":7},{"time":1e306},{"time":-1}])"));
  ASSERT_EQ(chapters.size(), 6u);
  EXPECT_EQ(chapters[0].title, "Intro");
  EXPECT_EQ(chapters[0].start_ms, 61500.0);
  EXPECT_EQ(chapters[1].title, std::nullopt);
  EXPECT_EQ(chapters[1].start_ms, 120000.0);
  EXPECT_EQ(chapters[2].start_ms, 0.0);
  EXPECT_EQ(chapters[3].title, std::nullopt);
  EXPECT_EQ(chapters[3].start_ms, 0.0);
  EXPECT_EQ(chapters[4].start_ms, 0.0);  // its milliseconds would be infinite
  EXPECT_EQ(chapters[5].start_ms, -1000.0);
  EXPECT_TRUE(read_chapter_list(json("{}")).empty());
}

// Unlike chapters, an element without two numbers is dropped. The order of the two isn't checked:
// start 5 and end -1 come through as 5000 and -1000, so a caller can't rely on start being below
// end.
TEST(ReadSeekableRanges, OnlyObjectsWithTwoNumbers) {
  using Ranges = std::vector<std::pair<double, double>>;
  EXPECT_EQ(read_seekable_ranges(json(R"([{"start":1,"end":2},{"start":"x","end":3},{"end":4}])")),
            (Ranges{{1000.0, 2000.0}}));
  EXPECT_EQ(read_seekable_ranges(json(R"([{"start":5,"end":-1},{"start":0,"end":0.25}])")),
            (Ranges{{5000.0, -1000.0}, {0.0, 250.0}}));
  EXPECT_EQ(read_seekable_ranges(json("null")), Ranges{});
}

TEST(SubtitleTrackLists, PictureIdsAndInternalTracks) {
  // The same list feeds two readers with different rules. The first gives the ids of picture
  // tracks, external ones included; the second gives the tracks inside the file, each with a flag
  // for pictures. Track 3 is therefore only in the first result. Codec names must match exactly,
  // so 7 and 8 count as text, and only a true boolean makes a track external, so 5 with "yes"
  // stays internal.
  const base::JsonValue list = json(R"([
      {"id":1,"type":"sub","codec":"hdmv_pgs_subtitle","external":false},
      {"id":2,"type":"sub","codec":"subrip","external":true},
      {"id":3,"type":"sub","codec":"dvd_subtitle","external":true},
      {"id":4,"type":"sub","codec":"dvb_subtitle"},
      {"id":5,"type":"sub","codec":"ass","external":"yes"},
      {"id":6,"type":"video","codec":"dvd_subtitle"},
      {"id":7,"type":"sub","codec":"dvd_subtitles"},
      {"id":8,"type":"sub","codec":"DVD_SUBTITLE"},
      {"type":"sub","codec":"dvd_subtitle"},
      {"id":-9,"type":"sub","codec":"dvd_subtitle"},
      {"id":10,"codec":"dvd_subtitle"},
      7, null])");
  EXPECT_EQ(parse_track_list(list), (Ids{"1", "3", "4"}));
  EXPECT_EQ(internal_subtitle_tracks(list),
            (Internal{{"1", true}, {"4", true}, {"5", false}, {"7", false}, {"8", false}}));
  EXPECT_EQ(parse_track_list(json("{}")), Ids{});
  EXPECT_EQ(internal_subtitle_tracks(json("\"x\"")), Internal{});
}

TEST(ParseAssTime, ThreeDecimalNumbersAndNothingElse) {
  // An empty optional, named so that the refused rows of the table read plainly.
  const std::optional<double> fails;
  // The value is hours, minutes and seconds added up: 1:02:03.5 is 3600 + 120 + 3.5 seconds, or
  // 3,723,500 ms. Minutes may pass 59, so 0:75:00 is 4500 seconds. Each part takes its own sign,
  // and minus zero hours adds nothing, so "-0:0:1" is still 1000. Spaces, hexadecimal digits and
  // the words for infinity and not-a-number are refused.
  const struct {
    const char* text;
    std::optional<double> ms;
  } kCases[] = {
      {"1:02:03.5", 3'723'500.0},
      {"0:00:01.00", 1000.0},
      {"0:75:00", 4'500'000.0},
      {"0:0:1e1", 10'000.0},
      {"+0:0:1", 1000.0},
      {"-0:0:1", 1000.0},  // the sign belongs to the hours
      {"0:0:-1", -1000.0},
      {"0:0:.5", 500.0},
      {"1:02", fails},
      {"1:02:0x", fails},
      {"1:02:03:04", fails},
      {"1: 02:03", fails},
      {"1:02:03 ", fails},
      {"::", fails},
      {"inf:0:0", fails},
      {"0:0:nan", fails},
      {"0:-inf:0", fails},
      {"0:0:infinity", fails},
      {"1e308:0:0", fails},  // finite parts, infinite milliseconds
      {"0x10:0:0", fails},
      {"", fails},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(embedded::parse_ass_time(c.text), c.ms);
  }
}

TEST(DialogueRanges, DialogueLinesWithARealRange) {
  // A range needs an end after its start, and both are rounded to whole milliseconds: 1000.4 and
  // 1000.6 become 1000 and 1001, while 62.5 becomes 63. The prefix must match exactly, with its
  // case and its space. The end time may close the line with no comma after it. Huge times pass
  // while their milliseconds are finite: 1e301 hours is 3.6e307 ms, but 1e308 seconds would
  // overflow.
  const struct {
    const char* line;
    std::optional<std::pair<double, double>> range;
  } kCases[] = {
      {"Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello", std::make_pair(1000.0, 3500.0)},
      {"Dialogue: 0,0:00:01.00,0:00:01.00,Default,,0,0,0,,Hello", std::nullopt},
      {"Dialogue: 0,0:00:03.00,0:00:01.00,Default,,0,0,0,,Hello", std::nullopt},
      {"Dialogue: 0,0:00:01.0004,0:00:01.0006,Default,,0,0,0,,Hi", std::make_pair(1000.0, 1001.0)},
      {"Dialogue: 0,0:00:00.0625,0:00:02", std::make_pair(63.0, 2000.0)},  // halves away from zero
      {"Dialogue: 0,0:00:-00.0625,0:00:02", std::make_pair(-63.0, 2000.0)},
      {"Dialogue: 0,0:00:01,0:00:02,a,b,c,d", std::make_pair(1000.0, 2000.0)},
      {"Dialogue: 0,0:00:01,0:00:02", std::make_pair(1000.0, 2000.0)},
      {"Dialogue: 0,0:00:01", std::nullopt},
      {"Comment: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Hello", std::nullopt},
      {"dialogue: 0,0:00:01.00,0:00:03.50,,", std::nullopt},
      {"Dialogue:0,0:00:01.00,0:00:03.50,,", std::nullopt},
      {"Dialogue: ", std::nullopt},
      {"Dialogue: 0,inf:0:0,0:00:03.50,,", std::nullopt},
      {"Dialogue: 0,0:00:01,nan:0:0,,", std::nullopt},
      {"Dialogue: 0,-inf:0:0,0:0:1,,", std::nullopt},
      {"Dialogue: 0,garbage,0:0:1,,", std::nullopt},
      {"Dialogue: 0,1e300:0:0,1e301:0:0,,", std::make_pair(1e300 * 60 * 60 * 1000, 1e301 * 60 * 60 * 1000)},
      {"Dialogue: 0,0:0:1e308,1e308:0:0,,", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const std::optional<bridge::TimeRange> range = embedded::parse_ass_dialogue(c.line);
    // This ends the test on a mismatch, so past the next line both optionals hold a value and can
    // be read.
    ASSERT_EQ(range.has_value(), c.range.has_value());
    if (!range) continue;
    // The comparison is exact, so the rows with huge times write their expected values as a chain
    // of products; another grouping could round to a neighbouring double.
    EXPECT_EQ(range->start_ms, c.range->first);
    EXPECT_EQ(range->end_ms, c.range->second);
  }
}

TEST(DialogueRanges, LinesInOrderWhateverTheirEndings) {
  // The starts are out of order on purpose: the result follows the text and isn't sorted by time,
  // so 5000 comes before 1000. The comment, format and blank lines add no range, and commas in the
  // spoken text don't disturb the time fields before it.
  const std::string lf =
      "[Events]\n"
      "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
      "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,Second, with commas\n"
      "Comment: 0,0:00:00.00,0:00:09.00,Default,,0,0,0,,note\n"
      "\n"
      "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,First\n"
      "Dialogue: 0,0:00:07.00,0:00:08.00,Default,,0,0,0,,Last without a line feed";
  std::string crlf;
  // Only line feeds are replaced, so the last line has no ending in either text and both must give
  // the same three ranges.
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {lf, crlf}) {
    const std::vector<bridge::TimeRange> ranges = embedded::dialogue_ranges(text);
    ASSERT_EQ(ranges.size(), 3u);
    EXPECT_EQ(ranges[0].start_ms, 5000.0);
    EXPECT_EQ(ranges[1].start_ms, 1000.0);
    EXPECT_EQ(ranges[1].end_ms, 3500.0);
    EXPECT_EQ(ranges[2].end_ms, 8000.0);
  }
  // A CR that ends the text without a line feed stays, and spoils the end time.
  EXPECT_TRUE(embedded::dialogue_ranges("Dialogue: 0,0:00:01,0:00:02\r").empty());
  // The comma closes the end time, so the CR falls into the next field and the range survives.
  EXPECT_EQ(embedded::dialogue_ranges("Dialogue: 0,0:00:01,0:00:02,\r").size(), 1u);
  EXPECT_TRUE(embedded::dialogue_ranges("").empty());
  EXPECT_TRUE(embedded::dialogue_ranges("\n\n\r\n").empty());
}

}  // namespace
}  // namespace palomerine::core::player
