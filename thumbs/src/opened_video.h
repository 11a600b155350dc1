// opened_video.h: what opening a video yields and the threads of its session
// share read-only: the video track, its keyframe index and the codec set-up
// that makes each fetched keyframe decodable on its own. Made once by the
// "thumbnails-open" thread, then never changed; any thread reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "container/src/keyframe.h"
#include "container/src/mkv_timeline.h"
#include "container/src/track.h"
#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {

// The video codec; chooses the decoder. Values 0 to 4 in this order.
enum class CodecKind { Avc, Hevc, Av1, Vp9, Mpeg2 };

// Made once per video and copied into every fetch worker.
struct CodecSetup {
  CodecKind kind = CodecKind::Avc;
  // Put in front of every fetched keyframe: the parameter sets as Annex B
  // units behind 00 00 00 01, or the codec's configuration bytes.
  Bytes prefix;
  // 1 to 4: the width of the big-endian length before each NAL unit in the
  // file's frames, replaced by start codes when fetched; 0: frames pass as
  // they are.
  std::uint8_t nal_length_size = 0;
};

struct OpenedVideo {
  // The video track; its `video` settings are always present.
  container::MkvTrack track;
  // Sorted by time_ms, no two equal times, never empty. The times are on
  // the player's timeline, where the page's positions are.
  std::vector<container::KeyframeEntry> keyframes;
  std::uint64_t duration_ms = 0;  // 0 when the file gives none
  // How a Matroska file's ticks become those times (MP4: ms from 0).
  container::MkvTimeline timeline;
  bool is_mp4 = false;
};

// A keyframe a fetch worker read, waiting in the session for the render
// thread: the packet is the codec set-up's prefix followed by the keyframe
// with start codes in place of NAL lengths, one complete access unit.
struct FetchedKeyframe {
  std::uint64_t generation = 0;  // of the request wanted when it was claimed
  std::size_t index = 0;         // into OpenedVideo::keyframes
  Bytes packet;
};

}  // namespace palomerine::thumbs
