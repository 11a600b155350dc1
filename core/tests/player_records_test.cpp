// player_records_test.cpp: the shared records of the player.
#include "core/src/embedded/subtitles/subtitle_index_state.h"
#include "core/src/player/player_records.h"

#include <gtest/gtest.h>

namespace palomerine::core::player {
namespace {

// The scale is written in the shortest form that reads back as the same double: 2.0 gives "2", and
// 0.1 + 0.2 gives "0.30000000000000004". For a picture track a requested 1.5 becomes "1", a value
// that is still sent, while no request gives no value for either kind of track.
TEST(SubScale, PictureSubtitlesAreNeverScaled) {
  const struct {
    const char* name;
    SubtitleScaleFields scale;
    std::optional<std::string> value;
  } kCases[] = {
      {"nothing asked", {std::nullopt, {}, "1", false}, std::nullopt},
      {"text track", {1.5, {}, "1", false}, "1.5"},
      {"whole number", {2.0, {}, "1", false}, "2"},
      {"long fraction", {0.1 + 0.2, {}, std::nullopt, false}, "0.30000000000000004"},
      {"picture track", {1.5, {"3"}, "3", true}, "1"},
      {"picture track, nothing asked", {std::nullopt, {"3"}, "3", true}, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sub_scale_value(c.scale), c.value);
  }
}

TEST(SubtitleIndexState, ANewLoadForgetsThePreviousFile) {
  embedded::SubtitleIndexState state;
  // A reference, so the checks after the second load see the same object that the first load
  // filled.
  embedded::SubtitleIndexFields& fields = state.fields;
  EXPECT_FALSE(fields.source.has_value());
  EXPECT_FALSE(fields.indexing);
  EXPECT_FALSE(fields.index_requested);
  EXPECT_TRUE(fields.sent_lines.empty());

  // Everything the first file can leave behind is set before the second load, so the checks below
  // cannot pass merely because a field still had its initial value.
  fields.replace_source("http://h/a.mkv", {{"Referer", "r"}});
  fields.source->index = std::vector<std::vector<bridge::TimeRange>>{{{0, 1000}}};
  fields.indexing = true;
  fields.index_requested = true;
  fields.lines_track = "3";

  fields.replace_source("http://h/b.mkv", {});
  ASSERT_TRUE(fields.source.has_value());
  EXPECT_EQ(fields.source->url, "http://h/b.mkv");
  EXPECT_TRUE(fields.source->headers.empty());
  EXPECT_FALSE(fields.source->index.has_value());
  EXPECT_FALSE(fields.indexing);
  EXPECT_FALSE(fields.index_requested);
}

}  // namespace
}  // namespace palomerine::core::player
