// style_handler.h: the embedded player's "player-style": how the video fills
// its area and how subtitles look. Only the properties whose value changed
// since the last style are queued; the subtitle scale goes through
// `SubtitleScale`, since picture-based subtitles are never scaled. Main
// thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.h"
#include "core/src/bridge/records_style.h"
#include "core/src/player/control_handlers.h"

namespace palomerine::core::embedded {

class Player;

// The 14 properties of a style in their order; `default_font` is the value
// for a style without a font.
std::vector<player::PropertyPair> style_pairs(const bridge::Style& style, const std::string& default_font);

// Checks the colours: the first of color, outlineColor and backColor that is
// not "#" and 6 or 8 hexadecimal digits fails with "<text> is not a colour"
// and nothing is sent. Otherwise sets each property whose value differs from
// the one this handler last sent (in this libmpv's way of drawing the box),
// and "sub-scale" when the scale changed.
base::Failure apply_subtitle_style(Player& player, const bridge::Style& style);

}  // namespace palomerine::core::embedded
