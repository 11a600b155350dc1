// probe_mp4.cpp: the MP4 describer of palomerine-probe.
#include <cstring>

#include "container/src/mp4.h"
#include "tools/probe/probe.h"

namespace palomerine::probe {

using namespace container;

// The four letters are compared at bytes 4 to 7, after the box's size field, so at least 8 bytes
// must be there before memcmp may look.
bool is_mp4(ByteView first_bytes) {
  // Every MP4 file the reader accepts starts with its ftyp box.
  return first_bytes.size() >= 8 && std::memcmp(first_bytes.data() + 4, "ftyp", 4) == 0;
}

// Three steps, each fed by the one before: find the moov, choose the video track in it, read that
// track's tables. The first to fail returns its error alone, without the results of the earlier
// steps.
json describe_mp4(Source& source) {
  auto moov = find_moov(source);
  if (!moov.has_value()) return error_json(moov.error());
  auto choice = select_video_track(moov.value());
  if (!choice.has_value()) return error_json(choice.error());
  auto video = read_moov(choice.value().track_id, choice.value().mdia, choice.value().edit_list);
  if (!video.has_value()) return error_json(video.error());
  json keyframes = json::array();
  for (const KeyframeEntry& entry : video.value().keyframes) {
    keyframes.push_back({{"time_ms", entry.time_ms}, {"offset", entry.offset}, {"size", optional_json(entry.size)}});
  }
  return {
      {"moov_bytes", moov.value().size()},
      {"track_id", choice.value().track_id},
      {"duration_ms", video.value().duration_ms},
      {"track", track_json(video.value().track)},
      {"keyframes", std::move(keyframes)},
  };
}

}  // namespace palomerine::probe
