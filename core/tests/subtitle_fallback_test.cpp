// subtitle_fallback_test.cpp: the subtitle track chosen for "always" and
// "forced" where libmpv cannot choose it itself, and the notes kept between
// the load and the loaded file.
#include "core/src/embedded/subtitles/subtitle_fallback.h"

#include <gtest/gtest.h>

#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_compat.h"

namespace palomerine::core::embedded {
namespace {

using bridge::SubtitleMode;

// Video 1; audio 2 (eng); subtitles 3 (ger, default), 4 (fre), 5 (eng,
// forced), 6 (ger, forced).
constexpr std::string_view kTracks = R"([
  {"id":1,"type":"video"},
  {"id":2,"type":"audio","lang":"eng"},
  {"id":3,"type":"sub","lang":"ger","default":true},
  {"id":4,"type":"sub","lang":"fre"},
  {"id":5,"type":"sub","lang":"eng","forced":true},
  {"id":6,"type":"sub","lang":"ger","forced":true}
])";

base::JsonValue tracks(std::string_view text) { return mpv::parse_property_json(std::string(text), mpv::PropertyKind::Json); }

TEST(SubtitleFallback, ChoosesWhatANewerLibmpvWouldChoose) {
  // "no" is libmpv's value for no track selected. As an input it says that libmpv chose none, and
  // as a choice it asks for subtitles to be turned off.
  const auto no = std::optional<std::string>("no");
  // A choice of nullopt leaves the selection alone. In the first case libmpv picked track 3, which
  // is not forced, so the audio language "eng" leads to the forced track 5. With languages jpn,
  // fre, ger and no track selected, jpn matches nothing and fre gives 4. With just "eng" the match
  // would be track 5, but it is forced and does not count as full, so the default track 3 is
  // taken.
  const struct {
    const char* name;
    SubtitleMode mode;
    std::vector<std::string> languages;
    std::string_view list;
    // For "always", a missing value, "no" and "auto" count as nothing chosen yet, and a track
    // number is left as it is.
    std::optional<std::string> sid;
    std::optional<std::string> audio;
    std::optional<std::string> choice;
  } kCases[] = {
      {"forced: the audio's language first", SubtitleMode::Forced, {}, kTracks, "3", "eng", "5"},
      {"forced: language case aside", SubtitleMode::Forced, {}, kTracks, "3", "ENG", "5"},
      {"forced: else the first forced", SubtitleMode::Forced, {}, kTracks, no, "jpn", "5"},
      {"forced: libmpv's choice kept", SubtitleMode::Forced, {}, kTracks, "5", "eng", std::nullopt},
      {"forced: never a full track", SubtitleMode::Forced, {}, R"([{"id":3,"type":"sub","default":true}])", "3",
       std::nullopt, "no"},
      {"forced: none chosen stays none", SubtitleMode::Forced, {}, "[]", no, std::nullopt, std::nullopt},
      {"always: libmpv's choice kept", SubtitleMode::Always, {"fre"}, kTracks, "3", std::nullopt, std::nullopt},
      {"always: languages in order", SubtitleMode::Always, {"jpn", "fre", "ger"}, kTracks, no, std::nullopt, "4"},
      {"always: a forced track is no full one", SubtitleMode::Always, {"eng"}, kTracks, no, std::nullopt, "3"},
      {"always: else the default", SubtitleMode::Always, {}, kTracks, std::nullopt, std::nullopt, "3"},
      {"always: else the first full", SubtitleMode::Always, {}, R"([{"id":7,"type":"sub"},{"id":8,"type":"sub"}])",
       "auto", std::nullopt, "7"},
      {"always: only forced tracks", SubtitleMode::Always, {}, R"([{"id":5,"type":"sub","forced":true}])", no,
       std::nullopt, std::nullopt},
      {"always: not a list", SubtitleMode::Always, {}, R"({"id":3})", no, std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The address plays no part in the choice; it is the key under which a note is stored and
    // taken.
    const SubtitleFallback note{"https://h/v.mkv", c.mode, c.languages};
    EXPECT_EQ(fallback_subtitle_choice(note, tracks(c.list), c.sid, c.audio), c.choice);
  }
}

TEST(SubtitleFallback, NotesAreTakenOncePerAddressAndStayFew) {
  SubtitleFallbacks fallbacks;
  // A value comes back when the address had no note yet and none when a note is replaced, so the
  // two adds for "a" differ although both store their note.
  EXPECT_TRUE(add_subtitle_fallback(fallbacks, {"a", SubtitleMode::Always, {"fre"}}).has_value());
  EXPECT_FALSE(add_subtitle_fallback(fallbacks, {"a", SubtitleMode::Always, {"ger"}}).has_value());
  EXPECT_TRUE(add_subtitle_fallback(fallbacks, {"b", SubtitleMode::Forced, {}}).has_value());
  // The newer note for one address replaces the older.
  std::optional<SubtitleFallback> a = take_subtitle_fallback(fallbacks, "a");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->languages, std::vector<std::string>{"ger"});
  // Taking a note removes it, so a second take for the same address finds nothing.
  EXPECT_FALSE(take_subtitle_fallback(fallbacks, "a").has_value());
  // With "a" taken, "b" is the oldest note left. Adding four more would make five, which is over
  // the limit, so "b" is dropped and the newest stays.
  for (const char* path : {"c", "d", "e", "f"}) (void)add_subtitle_fallback(fallbacks, {path, SubtitleMode::Forced, {}});
  EXPECT_FALSE(take_subtitle_fallback(fallbacks, "b").has_value()) << "the oldest makes room";
  EXPECT_TRUE(take_subtitle_fallback(fallbacks, "f").has_value());

  // A default MpvCompat counts as a libmpv that can choose for itself, as the check further down
  // shows, so the flag has to be cleared by hand. Smart mode needs no note even then.
  mpv::MpvCompat older;
  older.subs_fallback = false;
  EXPECT_TRUE(needs_subtitle_fallback(older, SubtitleMode::Always));
  EXPECT_TRUE(needs_subtitle_fallback(older, SubtitleMode::Forced));
  EXPECT_FALSE(needs_subtitle_fallback(older, SubtitleMode::Smart));
  EXPECT_FALSE(needs_subtitle_fallback(mpv::MpvCompat{}, SubtitleMode::Forced));
  // Both fallback options are removed whatever their value, and the others keep their order.
  // Matching on "subs-" alone would also remove subs-with-matching-audio, which must stay.
  EXPECT_EQ(without_fallback_options({"slang=fr", "subs-fallback=yes", "subs-fallback-forced=always",
                                      "subs-with-matching-audio=yes"}),
            (std::vector<std::string>{"slang=fr", "subs-with-matching-audio=yes"}));
}

}  // namespace
}  // namespace palomerine::core::embedded
