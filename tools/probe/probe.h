// probe.h: the parts of palomerine-probe, a developer tool that prints as JSON
// what the container reader finds in a local file or an http(s) URL.
//
// One describer per container kind, told apart by the first bytes of the
// file; main.cpp walks the table, adds the source's counters and prints.
// To add a kind, write its describer in a file of its own and add a row to
// kContainerKinds (main.cpp).
#pragma once

#include <nlohmann/json.hpp>

#include "container/src/ebml.h"
#include "container/src/source.h"
#include "container/src/track.h"

namespace palomerine::probe {

using json = nlohmann::ordered_json;

struct ContainerKind {
  const char* name;                                        // "matroska"
  bool (*matches)(container::ByteView first_bytes);        // recognises the start of a file
  json (*describe)(container::Source& source);             // layout, tracks, index; "error" on failure
};

// Matroska: "layout" (Segment offset, timestamp scale, duration, seek
// entries), "tracks" and "cues"; probe_mkv.cpp.
bool is_matroska(container::ByteView first_bytes);
json describe_matroska(container::Source& source);

// MP4: the video "track" with its "keyframes" (time, offset, size) and the
// duration; probe_mp4.cpp.
bool is_mp4(container::ByteView first_bytes);
json describe_mp4(container::Source& source);

// The thumbnail engine's opening (--thumbnails): codec, parameter sets,
// thumbnail size, size estimate, keyframes and the source's counters;
// probe_thumbs.cpp.
json describe_thumbnails(const std::string& location, const container::SourceOptions& options);

// Shared by the describers.
std::string hex_text(container::ByteView bytes);
json error_json(const container::ContainerError& error);
json track_json(const container::MkvTrack& track);  // probe_track.cpp
json counters_json(const container::Source& source);  // requests, bytes, time, size
template <class T>
json optional_json(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

}  // namespace palomerine::probe
