// strip_pool.h: `StripPool`, the "thumbs-strip" worker threads of one video's
// renderer. They decode the strips of a split HEVC keyframe in parallel, each
// with a decoder of its own, and add their rows into the keyframe's one
// `BoxScaler`. Started on the first split keyframe, shut down after the render
// thread's idle time-out or with the renderer. Used by the render thread only;
// the workers run at the lowest priority the system offers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/src/channel.h"
#include "base/src/result.h"
#include "base/src/thread.h"
#include "thumbs/src/box_scaler.h"
#include "thumbs/src/hevc_split.h"

namespace palomerine::thumbs {

// The sums of one keyframe, fed by the workers one strip at a time.
struct SharedScaler {
  std::mutex mutex;
  BoxScaler scaler;
};

// Success, or the strip's error text.
using StripReply = base::Failure;

struct StripJob {
  base::Sender<StripReply> reply;
  std::vector<std::uint8_t> packet;
  std::shared_ptr<SharedScaler> scaler;
  std::uint64_t first_row = 0;
  std::uint64_t rows = 0;
};

// Every job is taken by exactly one idle worker through this one receiver.
struct SharedJobs {
  std::mutex mutex;
  base::Receiver<StripJob> receiver;
};

class StripPool {
 public:
  // `workers` threads, each opening FFmpeg's "hevc" decoder on its first job,
  // at low priority when `low_priority` (see ThumbsConfig). Fails with "spawning a thread: " and the system's text; the threads
  // already started are then stopped again.
  static base::Result<StripPool, std::string> start(std::uint64_t workers, bool low_priority);

  StripPool(StripPool&&) noexcept = default;
  StripPool& operator=(StripPool&&) noexcept;
  StripPool(const StripPool&) = delete;
  StripPool& operator=(const StripPool&) = delete;
  // Closes the job channel and joins the workers once they have taken every
  // queued job.
  ~StripPool();

  // Decodes the strips of `split` into a scaler for an out_width x out_height
  // thumbnail; the first error a strip answers ends the wait with its text.
  // The strips of a failed keyframe still run, into a scaler nobody reads.
  base::Result<BoxScaler, std::string> run(HevcSplit split, std::uint32_t out_width,
                                           std::uint32_t out_height, std::uint64_t samples);

  std::size_t worker_count() const { return workers_.size(); }

 private:
  StripPool() = default;
  void shut_down();

  base::Sender<StripJob> jobs_;
  std::vector<base::JoinHandle> workers_;  // in start order
};

// Shuts a running pool down and leaves the slot empty; nothing on an empty slot.
void shutdown_strip_pool(std::optional<StripPool>& pool);

}  // namespace palomerine::thumbs
