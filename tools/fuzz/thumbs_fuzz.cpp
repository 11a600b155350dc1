// thumbs_fuzz: the thumbnail engine's readers on arbitrary bytes, read as a
// file the way a seek-preview handle reads a video: the opening (container,
// video track, keyframe index, codec set-up) and the packet of each keyframe
// (at most 64), plus the codec set-up, cluster scan and packet maker on the
// raw bytes. Every input must end in values or errors; the sanitizers catch
// the rest. Built with clang's libFuzzer (see scripts/fuzz).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "container/src/keyframes.h"
#include "thumbs/src/codec_setup.h"
#include "thumbs/src/fetch_worker.h"
#include "thumbs/src/open_video.h"
#include "tools/fuzz/memory_file.h"

namespace {

using namespace palomerine;

void open_and_fetch(const std::string& path) {
  auto opening = thumbs::open_video(path, thumbs::ThumbsConfig{});
  if (!opening.has_value()) return;
  thumbs::VideoOpening& opened = opening.value();
  thumbs::FetchWorker worker{std::move(opened.source), opened.codec,
                             std::make_shared<const thumbs::OpenedVideo>(std::move(opened.video)), nullptr,
                             opened.size_estimate, {}};
  const std::size_t count = std::min<std::size_t>(worker.video->keyframes.size(), 64);
  for (std::size_t i = 0; i < count; ++i) (void)thumbs::fetch_keyframe(worker, i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const palomerine::fuzz::MemoryFile file("thumbs_fuzz");
  file.write(data, size);
  open_and_fetch(file.path);

  const container::ByteView bytes(data, size);
  container::MkvTrack track;
  track.codec_private.assign(bytes.begin(), bytes.end());
  for (const char* codec_id : {"V_MPEG4/ISO/AVC", "V_MPEGH/ISO/HEVC", "V_AV1"}) {
    track.codec_id = codec_id;
    (void)thumbs::make_codec_setup(track);
  }
  (void)container::find_keyframe_block(bytes, 0, 1, container::MkvTimeline{}, 1000);
  for (std::uint8_t width = 1; width <= 4; ++width) {
    (void)thumbs::make_packet(thumbs::CodecSetup{thumbs::CodecKind::Avc, {}, width}, bytes);
  }
  return 0;
}
