// Fuzz target of the MP4 reader: each input is a whole file, read through a
// local Source the way the thumbnail engine and the subtitle index read
// videos. Any outcome but a crash, a hang or a leak is fine.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "container/src/mp4.h"
#include "container/src/mp4_subtitles.h"

namespace {

using namespace palomerine::container;

// One in-memory file per process, rewritten for each input; the source opens
// it by its /proc path like any local file.
const std::string& input_path() {
  static const std::string path = [] {
    const int fd = ::memfd_create("mp4-fuzz-input", MFD_CLOEXEC);
    return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

bool store_input(const std::uint8_t* data, std::size_t size) {
  const std::string& path = input_path();
  if (path.empty()) return false;
  const int fd = std::stoi(path.substr(path.rfind('/') + 1));
  if (::ftruncate(fd, 0) != 0) return false;
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::pwrite(fd, data + written, size - written, static_cast<off_t>(written));
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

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
  if (!store_input(data, size)) return 0;
  auto source = open_source(input_path(), {});
  if (!source.has_value()) return 0;
  (void)source_read_at(source.value(), 0, 262'144);
  auto moov = find_moov(source.value());
  if (!moov.has_value()) return 0;
  walk_traks(moov.value());
  (void)mp4_subtitle_lines(moov.value());
  auto choice = select_video_track(moov.value());
  if (!choice.has_value()) return 0;
  auto track = read_moov(choice.value().track_id, choice.value().mdia);
  if (track.has_value() && track.value().keyframes.empty()) __builtin_trap();  // an index is never empty
  return 0;
}
