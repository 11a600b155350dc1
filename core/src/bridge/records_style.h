// records_style.h: `Style`, the body of "player-style": how the video fills its
// area and how subtitles look (`SubtitleLook`). Read by the bridge; applied by
// the embedded player. Plain values; any thread.
#pragma once

#include <optional>
#include <string>

#include "base/src/enum_names.h"
#include "core/src/bridge/row_words.h"

namespace palomerine::core::bridge {

enum class FitMode { Fit, Crop, Stretch };
constexpr auto enum_names(base::EnumOf<FitMode>) {
  return base::enum_rows<FitMode>({{FitMode::Fit, "fit"}, {FitMode::Crop, "crop"}, {FitMode::Stretch, "stretch"}});
}

enum class FontFamily { SansSerif, Serif, Monospace, SerifMonospace, Casual, Cursive };
constexpr auto enum_names(base::EnumOf<FontFamily>) {
  return base::enum_rows<FontFamily>({{FontFamily::SansSerif, "sans-serif"},
                                      {FontFamily::Serif, "serif"},
                                      {FontFamily::Monospace, "monospace"},
                                      {FontFamily::SerifMonospace, "serif-monospace"},
                                      {FontFamily::Casual, "casual"},
                                      {FontFamily::Cursive, "cursive"}});
}

// The name is the player's "sub-ass-override" value.
enum class OverrideMode { Scale, Force };
constexpr auto enum_names(base::EnumOf<OverrideMode>) {
  return base::enum_rows<OverrideMode>({{OverrideMode::Scale, "scale"}, {OverrideMode::Force, "force"}});
}

// Colours are texts as the page sent them; the player checks their form.
struct SubtitleLook {
  double scale = 0.0;
  bool bold = false;
  std::string color;
  std::string outline_color;
  double outline_size = 0.0;
  double shadow_size = 0.0;
  std::optional<FontFamily> font;  // none: the player's default font
  std::string back_color;
  bool box = false;
  OverrideMode override_mode = OverrideMode::Scale;
  double position = 0.0;

  bool operator==(const SubtitleLook&) const = default;
};

constexpr auto json_rows(base::JsonOf<SubtitleLook>) {
  return json_table<SubtitleLook>("struct SubtitleLook", kObjectOrArray,
                                  json_field<&SubtitleLook::scale>("scale", kRequired),
                                  json_field<&SubtitleLook::bold>("bold", kRequired),
                                  json_field<&SubtitleLook::color>("color", kRequired),
                                  json_field<&SubtitleLook::outline_color>("outlineColor", kRequired),
                                  json_field<&SubtitleLook::outline_size>("outlineSize", kRequired),
                                  json_field<&SubtitleLook::shadow_size>("shadowSize", kDefault),
                                  json_field<&SubtitleLook::font>("font", kOptional),
                                  json_field<&SubtitleLook::back_color>("backColor", kRequired),
                                  json_field<&SubtitleLook::box>("box", kRequired),
                                  json_field<&SubtitleLook::override_mode>("override", kRequired),
                                  json_field<&SubtitleLook::position>("position", kRequired));
}

struct Style {
  FitMode fit = FitMode::Fit;
  SubtitleLook subtitles;

  bool operator==(const Style&) const = default;
};

// "subtitles" is read where it stands, so a fault inside it comes before the
// faults of keys after it.
constexpr auto json_rows(base::JsonOf<Style>) {
  return json_table<Style>("struct Style", kObjectOrArray, json_field<&Style::fit>("fit", kRequired),
                           json_field<&Style::subtitles>("subtitles", kRequired));
}

}  // namespace palomerine::core::bridge
