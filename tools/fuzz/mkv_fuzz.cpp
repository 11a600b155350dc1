// mkv_fuzz: the Matroska reader on arbitrary bytes, read as a file through a
// Source the way callers read real ones: open_mkv, read_mkv_cues, and the
// block at each cue (at most 64), plus the tracks and block parsers on the
// raw bytes. Every input must end in values or errors; the sanitizers catch
// the rest. Built with clang's libFuzzer (see scripts/fuzz).
#include <cstdint>
#include <string>

#include "container/src/ebml.h"
#include "container/src/mkv_cues.h"
#include "container/src/mkv_layout.h"
#include "container/src/mkv_tracks.h"
#include "container/src/source.h"
#include "tools/fuzz/memory_file.h"

namespace {

using namespace palomerine::container;

// The block at a cue: the Cluster's header, then the cue's relative position.
void read_cue_block(Source& source, const MkvTrack& track, const CueEntry& cue) {
  auto buffer = source_read_at(source, cue.cluster_position, kElementFirstRead);
  if (!buffer.has_value()) return;
  const auto cluster = decode_element_header(buffer.value(), 0);
  if (!cluster) return;
  const std::uint64_t relative = cue.relative_position.value_or(0);
  if (relative > UINT64_MAX - cluster->header_length) return;
  (void)read_mkv_block(track, source, cue.cluster_position, std::move(buffer).value(),
                       cluster->header_length + relative);
}

void read_file(const std::string& path) {
  auto source = open_source(path, {});
  if (!source.has_value()) return;
  auto layout = open_mkv(source.value());
  if (!layout.has_value()) return;
  auto cues = read_mkv_cues(layout.value(), source.value());
  if (!cues.has_value()) return;
  int blocks = 0;
  for (const CueEntry& cue : cues.value()) {
    for (const MkvTrack& track : layout.value().tracks) {
      if (track.number != cue.track) continue;
      read_cue_block(source.value(), track, cue);
      break;
    }
    if (++blocks == 64) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const palomerine::fuzz::MemoryFile file("mkv_fuzz");
  file.write(data, size);
  read_file(file.path);

  // The parsers on the bytes themselves, as a Tracks body and as a buffer
  // holding a block of track 1.
  const ByteView bytes(data, size);
  (void)read_mkv_tracks(bytes);
  auto source = open_source(file.path, {});
  if (source.has_value()) {
    MkvTrack track;
    track.number = 1;
    (void)read_mkv_block(track, source.value(), 0, Bytes(bytes.begin(), bytes.end()), 0);
  }
  return 0;
}
