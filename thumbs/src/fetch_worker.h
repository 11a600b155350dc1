// fetch_worker.h: the "thumbs-fetch" threads of an opened video. A worker
// waits until the session wants a keyframe nobody has yet, claims it, reads
// just its bytes by byte ranges through its own Source, makes a packet a
// decoder takes on its own (parameter sets in front, start codes in place of
// NAL lengths) and leaves it in the session for the render thread. Workers
// never fetch what nobody asked for and never fetch one keyframe twice at once.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>

#include "base/src/result.h"
#include "container/src/source.h"
#include "thumbs/src/opened_video.h"
#include "thumbs/src/session.h"
#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {

// How many recent keyframe sizes steer the estimate.
inline constexpr std::size_t kRecentSizes = 32;

// Owned by its thread.
struct FetchWorker {
  container::Source source;  // this worker's own
  CodecSetup codec;
  std::shared_ptr<const OpenedVideo> video;
  std::shared_ptr<Session> session;
  // Bytes to read for a keyframe whose size the index does not know; follows
  // the sizes met, which are this worker's own.
  std::uint64_t size_estimate = 0;
  std::deque<std::uint64_t> recent_sizes;  // oldest first, at most kRecentSizes
};

// The thread body; returns once the session is stopped.
void run_fetch_thread(FetchWorker worker);

// The packet of keyframe `index`: read, the estimate adapted, then made whole.
base::Result<Bytes, ThumbsError> fetch_keyframe(FetchWorker& worker, std::size_t index);

// Notes a keyframe of `size` bytes: 5/4 of it while fewer than four are known
// (never lowering the estimate), then 7/5 of the size three quarters up the
// recent ones.
void adapt_size_estimate(FetchWorker& worker, std::uint64_t size);

// `codec.prefix`, then the frame: as it is, or with each NAL unit behind
// 00 00 00 01 in place of its length. Error: "decode: NAL past the end of
// the frame".
base::Result<Bytes, ThumbsError> make_packet(const CodecSetup& codec, std::span<const std::uint8_t> frame);

}  // namespace palomerine::thumbs
