// player_records.cpp: the "sub-scale" value.
#include "core/src/player/player_records.h"

#include "base/src/number_text.h"

namespace palomerine::core::player {

std::optional<std::string> sub_scale_value(const SubtitleScaleFields& scale) {
  if (!scale.requested_scale) return std::nullopt;
  // Tested after the request, so a picture-based track with no requested scale still gives nothing
  // and "sub-scale" is left alone.
  if (scale.current_is_bitmap) return std::string("1");
  return base::plain_number_text(*scale.requested_scale);
}

}  // namespace palomerine::core::player
