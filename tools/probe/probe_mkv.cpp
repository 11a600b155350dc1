// probe_mkv.cpp: the Matroska describer of palomerine-probe.
#include "container/src/mkv_cues.h"
#include "container/src/mkv_ids.h"
#include "container/src/mkv_layout.h"
#include "tools/probe/probe.h"

namespace palomerine::probe {
namespace {

using namespace container;

// Shifts the ID out highest byte first, and keeps all four bytes, so a shorter ID gets leading
// zeros: 0xA3 becomes the bytes 00 00 00 a3 and prints as "0x000000a3".
std::string id_text(std::uint32_t id) {
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                                static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
  return "0x" + hex_text(bytes);
}

json layout_json(const MkvLayout& layout) {
  json seeks = json::array();
  for (const SeekEntry& seek : layout.seeks) seeks.push_back({{"id", id_text(seek.id)}, {"position", seek.position}});
  return {
      {"segment_data_offset", layout.segment_data_offset},
      {"timestamp_scale", layout.timestamp_scale},
      {"duration_ms", layout.duration_ms},
      {"seeks", std::move(seeks)},
  };
}

json cues_json(const std::vector<CueEntry>& cues) {
  json out = json::array();
  for (const CueEntry& cue : cues) {
    // An absent optional field prints as null, so every cue carries the same five keys.
    out.push_back({
        {"time", cue.time},
        {"track", cue.track},
        {"cluster_position", cue.cluster_position},
        {"relative_position", optional_json(cue.relative_position)},
        {"duration", optional_json(cue.duration)},
    });
  }
  return out;
}

}  // namespace

bool is_matroska(ByteView first_bytes) {
  // When no header can be decoded at offset 0, the && stops before the ID is read and the answer
  // is false.
  const auto header = decode_element_header(first_bytes, 0);
  return header && header->id == mkv_id::kEbmlHeader;
}

json describe_matroska(Source& source) {
  auto layout = open_mkv(source);
  // Without a layout there is nothing to show, so the error object is the whole result.
  if (!layout.has_value()) return error_json(layout.error());
  json tracks = json::array();
  for (const MkvTrack& track : layout.value().tracks) tracks.push_back(track_json(track));
  json out = {{"layout", layout_json(layout.value())}, {"tracks", std::move(tracks)}};
  // A file without an index still has a layout worth showing.
  auto cues = read_mkv_cues(layout.value(), source);
  if (cues.has_value()) {
    out["cues"] = cues_json(cues.value());
  } else {
    // The failure goes under "cues_error", not "error": main exits with 1 when the key "error" is
    // present, and a file whose layout was read must still exit with 0.
    out["cues"] = nullptr;
    out["cues_error"] = container_error_fmt(cues.error());
  }
  return out;
}

}  // namespace palomerine::probe
