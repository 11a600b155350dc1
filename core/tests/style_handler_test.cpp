// style_handler_test.cpp: what "player-style" queues, on a player over the
// stand-in libmpv whose requests are kept.
#include "core/src/embedded/style_handler.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "core/tests/handler_test_support.h"

namespace palomerine::core::embedded {
namespace {

using testing::CapturingPlayer;
using testing::FakeMpv;
using testing::Texts;

// A style whose three colours pass the check, with no font family, box or override mode set; the
// tests change single fields from here.
bridge::Style a_style() {
  bridge::Style style;
  style.fit = bridge::FitMode::Fit;
  style.subtitles.scale = 1.0;
  style.subtitles.color = "#FFFFFF";
  style.subtitles.outline_color = "#000000";
  style.subtitles.outline_size = 1.65;
  style.subtitles.shadow_size = 0;
  style.subtitles.back_color = "#00000000";
  style.subtitles.position = 100;
  return style;
}

TEST(PlayerStyle, OnlyChangedPropertiesAreSentAgain) {
  FakeMpv fake;
  // The style names no font family, so the name read from this property is what the first request
  // sends as sub-font.
  fake.set_string("sub-font", "DejaVu Sans");
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  bridge::Style style = a_style();
  EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
  // The first request on a new player sends the full set of 15 properties. The comparison covers
  // their order too, and other tests here lean on it: sub-font sits at index 9 and sub-scale comes
  // last.
  EXPECT_EQ(player.take(), (Texts{
                               "set keepaspect=yes",
                               "set panscan=0",
                               "set sub-ass-force-margins=no",
                               "set sub-bold=no",
                               "set sub-color=#FFFFFF",
                               "set sub-outline-color=#000000",
                               "set sub-outline-size=1.65",
                               "set sub-shadow-offset=0",
                               "set sub-shadow-color=#000000",
                               "set sub-font=DejaVu Sans",  // the player's own default
                               "set sub-back-color=#00000000",
                               "set sub-border-style=outline-and-shadow",
                               "set sub-ass-override=scale",
                               "set sub-pos=100",
                               "set sub-scale=1",
                           }));
  // An equal style queues nothing, since values are compared with what this player was sent
  // before.
  EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
  EXPECT_EQ(player.take(), Texts{});

  style.subtitles.font = bridge::FontFamily::Casual;
  EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
  EXPECT_EQ(player.take(), Texts{"set sub-font=Comic Sans MS"});

  // Five changed fields give six properties, because Crop moves both panscan and
  // sub-ass-force-margins. keepaspect is already "yes" from Fit and so is missing from the list.
  style.fit = bridge::FitMode::Crop;
  style.subtitles.box = true;
  style.subtitles.override_mode = bridge::OverrideMode::Force;
  style.subtitles.position = 95.5;
  style.subtitles.scale = 1.5;
  EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
  EXPECT_EQ(player.take(), (Texts{"set panscan=1", "set sub-ass-force-margins=yes",
                                  "set sub-border-style=background-box", "set sub-ass-override=force",
                                  "set sub-pos=95.5", "set sub-scale=1.5"}));

  // Leaving Crop for Stretch changes the three picture properties together: keepaspect from yes to
  // no, panscan from 1 to 0 and the margins from yes to no. The subtitle values of the step before
  // still hold and are not repeated.
  style.fit = bridge::FitMode::Stretch;
  EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
  EXPECT_EQ(player.take(), (Texts{"set keepaspect=no", "set panscan=0", "set sub-ass-force-margins=no"}));
}

TEST(PlayerStyle, FontsByFamily) {
  const struct {
    bridge::FontFamily font;
    const char* name;
  } kCases[] = {
      {bridge::FontFamily::SansSerif, "sans-serif"}, {bridge::FontFamily::Serif, "serif"},
      {bridge::FontFamily::Monospace, "monospace"},  {bridge::FontFamily::SerifMonospace, "Courier"},
      {bridge::FontFamily::Casual, "Comic Sans MS"}, {bridge::FontFamily::Cursive, "cursive"},
  };
  for (const auto& c : kCases) {
    bridge::Style style = a_style();
    style.subtitles.font = c.font;
    // Index 9 is the place of sub-font in the order listed in the first test; a pair added before
    // it moves the index. The "default" argument is the fallback name, which must not show up here
    // because these cases name a family.
    EXPECT_EQ(style_pairs(style, "default").at(9), (player::PropertyPair{"sub-font", c.name}));
  }
}

TEST(PlayerStyle, ABadColourEndsTheRequestBeforeAnythingIsSent) {
  // A colour is "#" and then six or eight hex digits in either case, so "#FFF" (three digits) and
  // "#0000000" (seven) fail, as do a missing "#" and the digit "G". The text colour is checked
  // first, then the outline, then the back colour, and the first bad one is quoted in the failure.
  // An empty string is quoted as nothing, which leaves the message starting with a space.
  const struct {
    const char* color;
    const char* outline;
    const char* back;
    const char* failure;  // null: accepted
  } kCases[] = {
      {"#FFF", "#000000", "#000000", "#FFF is not a colour"},
      {"FFFFFFF", "#000000", "#000000", "FFFFFFF is not a colour"},
      {"#FFFFFG", "#000000", "#000000", "#FFFFFG is not a colour"},
      {"#FFFFFF", "#0000000", "#000000", "#0000000 is not a colour"},  // 8 bytes
      {"#FFFFFF", "#000000", "", " is not a colour"},
      {"#ffffff", "#00000000", "#12345678", nullptr},
      {"#aBcDeF", "#000000", "#80000000", nullptr},
      {"bad", "worse", "worst", "bad is not a colour"},  // the first in order
      {"#FFFFFF", "worse", "worst", "worse is not a colour"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.color) + " " + c.outline + " " + c.back);
    // A new player per case keeps the count below honest: on a shared one, properties that an
    // earlier accepted case had sent would be left out.
    FakeMpv fake;
    CapturingPlayer player(fake);
    ASSERT_TRUE(player);
    bridge::Style style = a_style();
    style.subtitles.color = c.color;
    style.subtitles.outline_color = c.outline;
    style.subtitles.back_color = c.back;
    if (c.failure) {
      EXPECT_EQ(apply_subtitle_style(*player, style), c.failure);
      // Even when only the back colour is bad, the valid properties that come before it in the
      // order are not queued, so a refused style leaves the player as it was.
      EXPECT_EQ(player.take(), Texts{});
    } else {
      EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
      EXPECT_EQ(player.take().size(), 15u);
    }
  }
}

TEST(PlayerStyle, PictureSubtitlesAreNeverScaled) {
  FakeMpv fake;
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  {
    // The scale state is shared and read or written under its mutex. The inner scope ends the lock
    // before apply_subtitle_style runs, so that call is free to take the same mutex.
    std::lock_guard lock(player->subtitle_scale->mutex);
    player->subtitle_scale->value.current_is_bitmap = true;
  }
  bridge::Style style = a_style();
  style.subtitles.scale = 1.5;
  EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
  // sub-scale is the last property of a request, so back() picks it out. A scale of 1.5 was asked
  // for and 1 is sent, while the 1.5 is stored separately.
  EXPECT_EQ(player.take().back(), "set sub-scale=1");
  std::lock_guard lock(player->subtitle_scale->mutex);
  EXPECT_EQ(player->subtitle_scale->value.requested_scale, 1.5);  // for the next text subtitle
}

// An older libmpv draws a box whenever the back colour shows: the colour goes
// only with the box on, and no box answers an error.
TEST(PlayerStyle, AnOlderLibmpvGetsTheBoxThroughTheBackColour) {
  FakeMpv fake;
  // The list has no sub-border-style, and that absence is what turns the compat flag off.
  fake.set_string("property-list", "sub-border-size,sub-border-color,sub-pos");
  CapturingPlayer player(fake);
  ASSERT_TRUE(player);
  ASSERT_FALSE(player->api->compat().sub_border_style);
  bridge::Style style = a_style();
  style.subtitles.back_color = "#202020C0";
  // Takes what was queued and keeps just the two properties that make up the box. The rest of the
  // request is thrown away with it, so a second call without a new request gives an empty list.
  // rfind with position 0 can match at the start of the text alone, which makes it a prefix test.
  const auto back_colour = [&] {
    Texts sent;
    for (std::string& text : player.take()) {
      if (text.rfind("set sub-back-color=", 0) == 0 || text.rfind("set sub-border-style=", 0) == 0) {
        sent.push_back(std::move(text));
      }
    }
    return sent;
  };
  // With the box off, #00000000 goes out in place of the style's #202020C0, which this libmpv
  // would draw as a box.
  EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
  EXPECT_EQ(back_colour(), (Texts{"set sub-back-color=#00000000", "set sub-border-style=outline-and-shadow"}));
  style.subtitles.box = true;
  EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
  EXPECT_EQ(back_colour(), (Texts{"set sub-back-color=#202020C0", "set sub-border-style=background-box"}));
  style.subtitles.back_color = "#00000000";  // a box of no colour is no box
  EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
  // The box flag is still on, so the border style has not changed and the colour is sent alone.
  EXPECT_EQ(back_colour(), Texts{"set sub-back-color=#00000000"});
  style.subtitles.box = false;
  EXPECT_EQ(apply_subtitle_style(*player, style), std::nullopt);
  // The colour sent last was already #00000000, so turning the box off changes the border style
  // and nothing else.
  EXPECT_EQ(back_colour(), Texts{"set sub-border-style=outline-and-shadow"});

  // A current libmpv gets the colour as it stands, the box by its style.
  FakeMpv current;
  CapturingPlayer newer(current);
  ASSERT_TRUE(newer);
  // The box is still off from the last step above. The older player got #00000000 in that state,
  // and this one must get #202020C0 unchanged.
  style.subtitles.back_color = "#202020C0";
  EXPECT_EQ(apply_subtitle_style(*newer, style), std::nullopt);
  Texts sent = newer.take();
  // A new player's first request carries its other properties too, so the two that matter are
  // searched for instead of comparing the whole list.
  EXPECT_NE(std::find(sent.begin(), sent.end(), "set sub-back-color=#202020C0"), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "set sub-border-style=outline-and-shadow"), sent.end());
}

}  // namespace
}  // namespace palomerine::core::embedded
