// video_colour.cpp: the gamma and primaries from one read of the parameters.
#include "core/src/embedded/video_colour.h"

#include "core/src/mpv/mpv_client.h"
#include "core/src/player/json_fields.h"

namespace palomerine::core::embedded {

ColourParams read_video_colour(const mpv::MpvApi& api, std::string_view params) {
  const std::optional<base::JsonValue> value = mpv::mpv_get_property(api, params, mpv::PropertyKind::Json);
  if (!value) return {};
  return {player::json_filled_text(json_member(*value, "gamma")),
          player::json_filled_text(json_member(*value, "primaries"))};
}

}  // namespace palomerine::core::embedded
