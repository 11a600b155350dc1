// strip_pool.cpp: the workers, the renderer's side of one keyframe, and the
// shutdown.
#include "thumbs/src/strip_pool.h"

#include "base/src/panic.h"
#include "thumbs/src/decoder.h"
#include "thumbs/src/hevc_split.h"
#include "thumbs/src/low_priority.h"

namespace palomerine::thumbs {
namespace {

constexpr std::string_view kStripDecoder = "hevc";

// A decoded strip must hold every row its job places; fewer would leave the
// sums of the rows below it short.
base::Failure add_strip(SharedScaler& shared, const DecodedFrame& frame, std::uint64_t first_row,
                        std::uint64_t rows) {
  if (frame.height < 0 || std::uint64_t(frame.height) < rows) return std::string("picture smaller than its geometry");
  std::lock_guard lock(shared.mutex);
  return convert_frame(shared.scaler, frame, first_row, rows);
}

StripReply run_job(std::optional<Decoder>& decoder, std::string_view name, const StripJob& job) {
  if (!decoder) {
    auto opened = Decoder::open(name, {.threads = 1, .skip_loop_filter = true, .fast = false});
    if (!opened.has_value()) return std::move(opened).error();
    decoder.emplace(std::move(opened).value());
  }
  auto frame = decoder->decode(job.packet);
  if (!frame.has_value()) return std::move(frame).error();
  return add_strip(*job.scaler, *frame.value(), job.first_row, job.rows);
}

// The body of each worker: takes jobs until the channel is closed and empty.
void run_strip_worker(std::shared_ptr<SharedJobs> jobs, std::string decoder_name, bool low_priority) {
  if (low_priority) lower_thread_priority();
  std::optional<Decoder> decoder;
  for (;;) {
    std::optional<StripJob> job;
    {
      std::lock_guard lock(jobs->mutex);
      job = jobs->receiver.recv();
    }
    if (!job) break;  // closed and empty: the pool is shutting down
    StripReply reply = run_job(decoder, decoder_name, *job);
    // The renderer takes the scaler back once every strip has answered, so
    // the reference goes before the reply.
    job->scaler.reset();
    (void)job->reply.send(std::move(reply));  // nobody listens after an earlier failure
  }
  decoder.reset();
  jobs.reset();
}

}  // namespace

base::Result<StripPool, std::string> StripPool::start(std::uint64_t workers, bool low_priority) {
  auto [sender, receiver] = base::make_channel<StripJob>();
  auto shared = std::make_shared<SharedJobs>();
  shared->receiver = std::move(receiver);
  StripPool pool;
  pool.jobs_ = std::move(sender);
  for (std::uint64_t i = 0; i < workers; ++i) {
    auto started = base::spawn_thread(
        "thumbs-strip", [shared, low_priority] { run_strip_worker(shared, std::string(kStripDecoder), low_priority); });
    if (!started.has_value()) return base::unexpected("spawning a thread: " + std::move(started).error());
    pool.workers_.push_back(std::move(started).value());
  }
  return pool;
}

StripPool& StripPool::operator=(StripPool&& other) noexcept {
  if (this != &other) {
    shut_down();
    jobs_ = std::move(other.jobs_);
    workers_ = std::move(other.workers_);
  }
  return *this;
}

StripPool::~StripPool() { shut_down(); }

void StripPool::shut_down() {
  jobs_ = base::Sender<StripJob>();  // the channel closes; queued jobs still run
  for (base::JoinHandle& worker : workers_) worker.join();
  workers_.clear();
}

base::Result<BoxScaler, std::string> StripPool::run(HevcSplit split, std::uint32_t out_width,
                                                    std::uint32_t out_height, std::uint64_t samples) {
  const SourceGeometry geometry{split.display_width, split.display_height, split.crop_left,
                                split.crop_top,      split.chroma_shift_x, split.chroma_shift_y};
  auto shared = std::make_shared<SharedScaler>();
  shared->scaler = setup_scaler(geometry, out_width, out_height, samples);
  auto [reply, replies] = base::make_channel<StripReply>();
  for (StripPacket& strip : split.strips) {
    const bool queued = jobs_.send(StripJob{reply, std::move(strip.packet), shared, strip.first_row, strip.rows});
    PALOMERINE_INVARIANT(queued);  // the workers hold the receiver while the pool lives
  }
  for (std::size_t answered = 0; answered < split.strips.size(); ++answered) {
    std::optional<StripReply> answer = replies.recv();
    PALOMERINE_INVARIANT(answer.has_value());  // this side keeps a sender until the end
    if (*answer) return base::unexpected(std::move(**answer));
  }
  // Every worker dropped its reference before answering.
  PALOMERINE_INVARIANT(shared.use_count() == 1);
  return std::move(shared->scaler);
}

void shutdown_strip_pool(std::optional<StripPool>& pool) { pool.reset(); }

}  // namespace palomerine::thumbs
