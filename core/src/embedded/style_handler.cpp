// style_handler.cpp: subtitle look and video fit.
#include "core/src/embedded/style_handler.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "base/src/char_class.h"
#include "base/src/enum_names.h"
#include "base/src/number_text.h"
#include "core/src/embedded/embedded_controls.h"
#include "core/src/embedded/player.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_compat.h"

namespace palomerine::core::embedded {
namespace {

using bridge::FitMode;
using bridge::FontFamily;

// mpv's font name for each family. "serif-monospace" and "casual" name the
// fonts most systems have for them.
constexpr auto kFontNames = base::enum_rows<FontFamily>({{FontFamily::SansSerif, "sans-serif"},
                                                         {FontFamily::Serif, "serif"},
                                                         {FontFamily::Monospace, "monospace"},
                                                         {FontFamily::SerifMonospace, "Courier"},
                                                         {FontFamily::Casual, "Comic Sans MS"},
                                                         {FontFamily::Cursive, "cursive"}});

std::string flag_text(bool value) { return value ? "yes" : "no"; }

// The "sub-scale" value when the style's scale changed; none otherwise.
std::optional<std::string> changed_scale(Player& player, double scale) {
  if (!player.subtitle_scale) return std::nullopt;
  std::lock_guard lock(player.subtitle_scale->mutex);
  player::SubtitleScaleFields& fields = player.subtitle_scale->value;
  if (fields.requested_scale && *fields.requested_scale == scale) return std::nullopt;  // false for NaN
  fields.requested_scale = scale;
  return player::sub_scale_value(fields);
}

// A fully transparent colour: no box at all.
constexpr std::string_view kNoBox = "#00000000";

// "#" and 6 or 8 hexadecimal digits, in either case.
bool is_colour(std::string_view text) {
  if ((text.size() != 7 && text.size() != 9) || text.front() != '#') return false;
  const std::string_view digits = text.substr(1);
  return std::all_of(digits.begin(), digits.end(), base::is_ascii_hex);
}

// The first of color, outlineColor and backColor that is not a colour, as
// "<text> is not a colour".
base::Failure check_style_colours(const bridge::SubtitleLook& look) {
  for (const std::string* colour : {&look.color, &look.outline_color, &look.back_color}) {
    if (!is_colour(*colour)) return *colour + " is not a colour";
  }
  return {};
}

// The pairs for a libmpv without "sub-border-style" (mpv 0.38 and older),
// which draws a box behind the text whenever the back colour is not fully
// transparent: the back colour goes only with the box on, a fully
// transparent one otherwise. ("sub-border-style" itself is skipped later, as
// a property this libmpv lacks.)
std::vector<player::PropertyPair> without_border_style(std::vector<player::PropertyPair> pairs,
                                                       const bridge::Style& style) {
  for (auto& [name, value] : pairs) {
    if (name == "sub-back-color" && !style.subtitles.box) value = kNoBox;
  }
  return pairs;
}

}  // namespace

std::vector<player::PropertyPair> style_pairs(const bridge::Style& style, const std::string& default_font) {
  const bridge::SubtitleLook& look = style.subtitles;
  const std::string font =
      look.font ? std::string(base::EnumNames<kFontNames>::name(*look.font)) : default_font;
  return {
      {"keepaspect", flag_text(style.fit != FitMode::Stretch)},
      {"panscan", style.fit == FitMode::Crop ? "1" : "0"},
      {"sub-ass-force-margins", flag_text(style.fit == FitMode::Crop)},
      {"sub-bold", flag_text(look.bold)},
      {"sub-color", look.color},
      {"sub-outline-color", look.outline_color},
      {"sub-outline-size", base::plain_number_text(look.outline_size)},
      {"sub-shadow-offset", base::plain_number_text(look.shadow_size)},
      {"sub-shadow-color", look.outline_color},  // the shadow takes the outline's colour
      {"sub-font", font},
      {"sub-back-color", look.back_color},
      {"sub-border-style", look.box ? "background-box" : "outline-and-shadow"},
      {"sub-ass-override", std::string(base::enum_name(look.override_mode))},
      {"sub-pos", base::plain_number_text(look.position)},
  };
}

base::Failure apply_subtitle_style(Player& player, const bridge::Style& style) {
  if (base::Failure failure = check_style_colours(style.subtitles)) return failure;
  std::vector<player::PropertyPair> pairs = style_pairs(style, player.default_sub_font);
  if (player.api && !player.api->compat().sub_border_style) pairs = without_border_style(std::move(pairs), style);
  for (const auto& [name, value] : pairs) {
    // Not sent when the handler sent that very value last.
    if (remember_value(player.style_sent, name, value)) set_player_property(player, name, value);
  }
  if (std::optional<std::string> scale = changed_scale(player, style.subtitles.scale)) {
    set_player_property(player, "sub-scale", *scale);
  }
  return {};
}

}  // namespace palomerine::core::embedded
