// video_colour.cpp: the colour pair from one read of the parameters.
#include "core/src/embedded/video_colour.h"

#include "core/src/mpv/mpv_client.h"
#include "core/src/player/json_fields.h"

namespace palomerine::core::player {
namespace {

std::optional<std::string> non_empty_text(const base::JsonValue& params, std::string_view key) {
  std::optional<std::string> text = json_text(base::json_member(params, key));
  if (text && text->empty()) return std::nullopt;
  return text;
}

}  // namespace

VideoColour read_video_colour(const mpv::MpvApi& api, std::string_view params) {
  const std::optional<base::JsonValue> value = mpv::mpv_get_property(api, params, mpv::PropertyKind::Json);
  if (!value) return {};
  return {non_empty_text(*value, "gamma"), non_empty_text(*value, "primaries")};
}

}  // namespace palomerine::core::player
