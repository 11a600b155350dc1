// probe_thumbs.cpp: the thumbnail engine's view of a file (--thumbnails):
// the keyframe index and codec set-up that opening it for seek previews
// gives, and what that opening cost.
#include "base/src/enum_names.h"
#include "thumbs/src/nal_units.h"
#include "thumbs/src/open_video.h"
#include "tools/probe/probe.h"

namespace palomerine::probe {
namespace {

using thumbs::CodecKind;
constexpr auto kCodecNames = base::enum_rows<CodecKind>({{CodecKind::Avc, "avc"},
                                                         {CodecKind::Hevc, "hevc"},
                                                         {CodecKind::Av1, "av1"},
                                                         {CodecKind::Vp9, "vp9"},
                                                         {CodecKind::Mpeg2, "mpeg2"}});

// The prefix as the Annex B units it holds; codecs without NAL units show
// it whole.
json prefix_json(const thumbs::CodecSetup& codec) {
  json units = json::array();
  if (codec.kind != thumbs::CodecKind::Avc && codec.kind != thumbs::CodecKind::Hevc) {
    if (!codec.prefix.empty()) units.push_back(hex_text(codec.prefix));
    return units;
  }
  for (auto unit : thumbs::split_nal_units(codec.prefix)) units.push_back(hex_text(unit));
  return units;
}

}  // namespace

json describe_thumbnails(const std::string& location, const container::SourceOptions& options) {
  thumbs::ThumbsConfig config;
  config.source = options;
  auto opening = thumbs::open_video(location, config);
  if (!opening.has_value()) return {{"error", thumbs::thumbs_error_fmt(opening.error())}};
  const thumbs::VideoOpening& opened = opening.value();
  json keyframes = json::array();
  for (const auto& entry : opened.video.keyframes) {
    keyframes.push_back({{"time_ms", entry.time_ms},
                         {"offset", entry.offset},
                         {"size", optional_json(entry.size)},
                         {"relative_position", optional_json(entry.relative_position)}});
  }
  return {
      {"container", opened.video.is_mp4 ? "mp4" : "matroska"},
      {"codec", std::string(base::EnumNames<kCodecNames>::name(opened.codec.kind))},
      {"codec_id", opened.video.track.codec_id},
      {"nal_length_size", opened.codec.nal_length_size},
      {"parameter_sets", prefix_json(opened.codec)},
      {"thumbnail", {{"width", opened.out_width}, {"height", opened.out_height}}},
      {"size_estimate", opened.size_estimate},
      {"duration_ms", opened.video.duration_ms},
      {"keyframes", std::move(keyframes)},
      {"source", counters_json(opened.source)},
  };
}

}  // namespace palomerine::probe
