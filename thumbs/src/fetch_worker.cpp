/*
 * Runs the loop that turns the session's wanted keyframe into a decoder-ready packet. Under the
 * session mutex a worker claims the index by putting it in in_flight, then releases the mutex for
 * the slow read and packet building. It locks again to leave either a packet in fetched or the
 * index in failed, and notifies the waiting threads. The size estimate and its history belong to
 * the worker and need no lock, while session.state is touched only with the mutex held.
 */
#include "thumbs/src/fetch_worker.h"

#include <algorithm>
#include <vector>

#include "base/src/log.h"
#include "container/src/keyframes.h"
#include "thumbs/src/codec_setup.h"
#include "thumbs/src/thumbs_log.h"

namespace palomerine::thumbs {
namespace {

// The wanted keyframe when nobody has it yet.
std::optional<WantedKeyframe> claimable(const SessionState& state) {
  // The caller must hold the session mutex until it has marked the index in flight, or two workers
  // could claim the same keyframe.
  if (!state.wanted) return std::nullopt;
  const std::size_t index = state.wanted->index;
  if (state.cache.contains(index) || state.in_flight.contains(index) || state.failed.contains(index)) {
    return std::nullopt;
  }
  return state.wanted;
}

}  // namespace

void adapt_size_estimate(FetchWorker& worker, std::uint64_t size) {
  if (worker.recent_sizes.size() == kRecentSizes) worker.recent_sizes.pop_front();
  worker.recent_sizes.push_back(size);
  if (worker.recent_sizes.size() < 4) {
    // Dividing the limit first keeps size * 5 from wrapping.
    const std::uint64_t padded = size > UINT64_MAX / 5 ? UINT64_MAX : size * 5 / 4;
    worker.size_estimate = std::max(worker.size_estimate, padded);
    return;
  }
  std::vector<std::uint64_t> sorted(worker.recent_sizes.begin(), worker.recent_sizes.end());
  std::sort(sorted.begin(), sorted.end());
  // With four sizes this is index 3, the largest; with 32 it is index 24. Sizes 100, 200, 300 and
  // 400 give 400 * 7 / 5 = 560. From here on the estimate can also fall.
  const std::uint64_t upper = sorted[sorted.size() * 3 / 4];
  worker.size_estimate = upper > UINT64_MAX / 7 ? UINT64_MAX : upper * 7 / 5;
}

base::Result<Bytes, ThumbsError> make_packet(const CodecSetup& codec, std::span<const std::uint8_t> frame) {
  Bytes packet = codec.prefix;
  const std::size_t width = codec.nal_length_size;
  if (width == 0) {
    packet.insert(packet.end(), frame.begin(), frame.end());
    return packet;
  }
  packet.reserve(packet.size() + frame.size() + frame.size() / 16);
  std::size_t pos = 0;
  // Lengths are big-endian: width 4 with 00 00 00 05 takes the next 5 bytes as one unit. A tail
  // shorter than a length field ends the loop and is left out.
  while (frame.size() - pos >= width) {
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < width; ++i) length = length << 8 | frame[pos + i];
    pos += width;
    // Comparing with the bytes that remain avoids an overflow in pos + length.
    if (length > frame.size() - pos) return base::unexpected(ThumbsError::decode("NAL past the end of the frame"));
    append_annexb_unit(packet, frame.subspan(pos, length));
    pos += length;
  }
  return packet;
}

base::Result<Bytes, ThumbsError> fetch_keyframe(FetchWorker& worker, std::size_t index) {
  const OpenedVideo& video = *worker.video;
  auto frame = container::read_keyframe(worker.source, video.track, video.keyframes[index], video.timeline,
                                        worker.size_estimate);
  if (!frame.has_value()) return base::unexpected(ThumbsError::container(std::move(frame).error()));
  // Notes the size as read, before make_packet adds the prefix, because the estimate steers reads
  // from the source.
  adapt_size_estimate(worker, frame.value().size());
  return make_packet(worker.codec, frame.value());
}

void run_fetch_thread(FetchWorker worker) {
  Session& session = *worker.session;
  std::unique_lock lock(session.mutex);
  while (true) {
    if (session.state.shutdown) return;
    const auto claim = claimable(session.state);
    if (!claim) {
      // Waiting releases the mutex; the loop then checks shutdown and the wanted keyframe afresh,
      // so a spurious wake-up does no harm.
      session.changed.wait(lock);
      continue;
    }
    session.state.in_flight.insert(claim->index);
    lock.unlock();

    auto packet = fetch_keyframe(worker, claim->index);

    lock.lock();
    if (packet.has_value()) {
      // The index stays in in_flight here, so claimable keeps refusing it while the packet waits
      // to be picked up.
      session.state.fetched.push_back(FetchedKeyframe{claim->generation, claim->index, std::move(packet).value()});
    } else {
      session.state.in_flight.erase(claim->index);
      // An index in failed is not claimed again, which keeps a broken keyframe from being retried
      // in a tight loop.
      session.state.failed.insert(claim->index);
      if (!session.state.failure_logged) {
        session.state.failure_logged = true;
        LOG_WARN(kThumbsLogTarget, "reading the keyframe at " +
                                       std::to_string(worker.video->keyframes[claim->index].time_ms) +
                                       " ms failed: " + thumbs_error_fmt(packet.error()));
      }
    }
    // Notifying without the mutex lets a woken thread take it at once; it is locked again because
    // the loop head reads the state.
    lock.unlock();
    session.changed.notify_all();
    lock.lock();
  }
}

}  // namespace palomerine::thumbs
