// Fuzz target of the MP4 reader: each input is a whole file, read through a
// local Source the way the thumbnail engine and the subtitle index read
// videos. Any outcome but a crash, a hang or a leak is fine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "container/src/mp4.h"
#include "container/src/mp4_subtitles.h"
#include "tools/fuzz/memory_file.h"

namespace {

using namespace palomerine::container;

// What the subtitle index does with a moov: edit lists and chapter references.
void walk_traks(ByteView moov) {
  std::vector<ByteView> traks;
  Mp4Children children(moov);
  while (auto box = children.next()) {
    if (box->type == "trak") traks.push_back(box->body);
  }
  for (ByteView trak : traks) (void)find_edts(trak);
  ChapterRefs refs{traks};
  while (next_be_u32_entry(refs)) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const palomerine::fuzz::MemoryFile file("mp4_fuzz");
  file.write(data, size);
  auto source = open_source(file.path, {});
  if (!source.has_value()) return 0;
  (void)source_read_at(source.value(), 0, 262'144);
  auto moov = find_moov(source.value());
  if (!moov.has_value()) return 0;
  walk_traks(moov.value());
  (void)mp4_subtitle_lines(moov.value());
  auto choice = select_video_track(moov.value());
  if (!choice.has_value()) return 0;
  auto track = read_moov(choice.value().track_id, choice.value().mdia, choice.value().edit_list);
  if (track.has_value() && track.value().keyframes.empty()) __builtin_trap();  // an index is never empty
  return 0;
}
