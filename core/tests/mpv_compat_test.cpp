// mpv_compat_test.cpp: our names on a current and on an older libmpv.
#include "core/src/mpv/mpv_compat.h"

#include <gtest/gtest.h>

namespace palomerine::core::mpv {
namespace {

// What mpv 0.35 offers (Debian 12).
MpvCompat older_libmpv() {
  // A default MpvCompat stands for a current libmpv, so each difference has to be switched off
  // here. A field that is left out keeps its current behaviour.
  MpvCompat compat;
  // The major version sits in the upper 16 bits and the minor in the lower: 2 << 16 is 2.0, as the
  // summary prints it.
  compat.client_api = 2u << 16;
  compat.get_time_ns = false;
  compat.loadfile_index = false;
  compat.background_color = false;
  compat.sub_outline = false;
  compat.sub_border_style = false;
  compat.sub_pos_fraction = false;
  compat.subs_fallback = false;
  compat.secondary_sub_delay = false;
  compat.sub_text_ass_full = false;
  compat.video_target_params = false;
  compat.dolby_vision_profile = false;
  compat.stats_page_toggles = false;
  return compat;
}

TEST(MpvCompat, OlderLibmpvGetsItsOwnNamesOrNothing) {
  // An empty result means that the property is not to be set at all.
  const std::optional<MpvAssignment> skipped;
  const struct {
    const char* name;
    const char* value;
    // The expected result for older_libmpv() only; a current one gets name and value unchanged in
    // every row.
    std::optional<MpvAssignment> older;
  } kCases[] = {
      {"background", "color", skipped},
      {"background-color", "#000000", MpvAssignment{"background", "#000000"}},
      {"sub-outline-size", "1.65", MpvAssignment{"sub-border-size", "1.65"}},
      {"sub-outline-color", "#FF000000", MpvAssignment{"sub-border-color", "#FF000000"}},
      {"sub-border-style", "background-box", skipped},
      {"subs-fallback", "no", skipped},
      {"subs-fallback-forced", "always", skipped},
      {"secondary-sub-delay", "0", skipped},
      {"sub-pos", "95.5", MpvAssignment{"sub-pos", "96"}},
      {"sub-pos", "95.4", MpvAssignment{"sub-pos", "95"}},
      {"sub-pos", "100", MpvAssignment{"sub-pos", "100"}},
      {"sub-pos", "high", MpvAssignment{"sub-pos", "high"}},  // libmpv refuses it as it stands
      {"sub-pos", "inf", MpvAssignment{"sub-pos", "inf"}},
      {"volume", "50", MpvAssignment{"volume", "50"}},
  };
  for (const auto& c : kCases) {
    // The value is part of the trace because "sub-pos" has several rows.
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // An older "background" takes the colour itself, so "background-color" is renamed to it and
    // the mode "color" is dropped. A fractional "sub-pos" is rounded to the nearest whole number,
    // 95.5 to 96 and 95.4 to 95, while text that is no finite number passes through.
    EXPECT_EQ(compat_property(older_libmpv(), c.name, c.value), c.older);
    // A current libmpv takes every one as it is.
    EXPECT_EQ(compat_property(MpvCompat{}, c.name, c.value), (MpvAssignment{c.name, c.value}));
  }
}

TEST(MpvCompat, LoadfileTakesTheIndexOnlyWhereLibmpvHasIt) {
  // The index goes between the flag and the options. Without it the options move up to third
  // place, as the next check shows.
  EXPECT_EQ(loadfile_args(MpvCompat{}, "http://h/v.mkv", "replace", "start=1.000"),
            (std::vector<std::string>{"loadfile", "http://h/v.mkv", "replace", "-1", "start=1.000"}));
  // Empty options still go out as an empty last argument.
  EXPECT_EQ(loadfile_args(older_libmpv(), "http://h/v.mkv", "append", ""),
            (std::vector<std::string>{"loadfile", "http://h/v.mkv", "append", ""}));
}

TEST(MpvCompat, TheSummaryNamesEachPath) {
  // One phrase for each field, in the order in which older_libmpv() sets them.
  EXPECT_EQ(compat_summary(older_libmpv()),
            "client API 2.0; no mpv_get_time_ns; loadfile url flag options; background as colour; sub-border-*; "
            "no sub-border-style; whole sub-pos; no subs-fallback; no secondary-sub-delay; no sub-text/ass-full; "
            "video-out-params only; Dolby Vision from the file; no stats page toggles");
}

}  // namespace
}  // namespace palomerine::core::mpv
