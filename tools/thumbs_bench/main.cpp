// thumbs-bench: times the thumbnail engine on one video beside the ffmpeg
// command line, both reading it over the same loopback HTTP server.
//
//   thumbs-bench FILE SECONDS...
//
// The file is served on 127.0.0.1; the server counts the requests and body
// bytes each thumbnail costs. For every position it prints the engine's time,
// bytes and requests, the first position cold (a new handle: opening, index,
// first keyframe) and the others warm (the same handle), then the same for
// `ffmpeg -ss T -i URL -frames:v 1 -vf scale=480:-2 out.jpg`. Figures for
// comparison, not a test.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "tests/rig/http_server.h"
#include "tests/rig/process.h"
#include "thumbs/src/lazy.h"

namespace {

using namespace palomerine;
using Clock = std::chrono::steady_clock;

// Hands the engine's events to the waiting main function.
struct Waiter {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<thumbs::ThumbEvent> events;
};

class BenchListener final : public thumbs::ThumbListener {
 public:
  explicit BenchListener(std::shared_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}
  void on_thumb_event(thumbs::ThumbEvent event) override {
    std::lock_guard lock(waiter_->mutex);
    waiter_->events.push_back(std::move(event));
    waiter_->changed.notify_all();
  }

 private:
  std::shared_ptr<Waiter> waiter_;
};

struct Cost {
  double ms = 0;
  std::uint64_t bytes = 0;
  std::size_t requests = 0;
  std::string note;
};

// Body bytes and requests the server logged since `from` requests.
void count_since(const rig::TestHttpServer& server, std::size_t from, Cost& cost) {
  const std::vector<rig::RequestRecord> log = server.requests();
  for (std::size_t i = from; i < log.size(); ++i) {
    cost.bytes += log[i].bytes_sent;
    ++cost.requests;
  }
}

Cost engine_thumbnail(thumbs::LazyThumbs& handle, Waiter& waiter, const rig::TestHttpServer& server,
                      std::uint64_t position_ms) {
  Cost cost;
  const std::size_t before_requests = server.requests().size();
  std::size_t before_events;
  {
    std::lock_guard lock(waiter.mutex);
    before_events = waiter.events.size();
  }
  const auto start = Clock::now();
  handle.request(thumbs::ThumbRequest{position_ms, std::nullopt});
  std::unique_lock lock(waiter.mutex);
  const bool arrived = waiter.changed.wait_for(lock, std::chrono::seconds(60),
                                               [&] { return waiter.events.size() > before_events; });
  cost.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!arrived) {
    cost.note = "no thumbnail within 60 s";
  } else if (const auto* failed = std::get_if<thumbs::ThumbEvent::Failed>(&waiter.events.back().value)) {
    cost.note = "failed: " + failed->message;
  } else {
    const auto& thumb = *std::get<thumbs::ThumbEvent::Thumb>(waiter.events.back().value).thumb;
    cost.note = "keyframe " + std::to_string(thumb.time_ms) + " ms, " + std::to_string(thumb.jpeg.size()) + " B jpeg";
  }
  lock.unlock();
  // The server logs a request once its answer is out; let the last one land.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  count_since(server, before_requests, cost);
  return cost;
}

Cost ffmpeg_thumbnail(const rig::TestHttpServer& server, const std::string& url, double seconds,
                      const std::string& out) {
  Cost cost;
  const std::size_t before = server.requests().size();
  const auto start = Clock::now();
  const rig::CommandResult run =
      rig::run_command({"ffmpeg", "-nostdin", "-v", "error", "-y", "-ss", std::to_string(seconds), "-i", url,
                        "-frames:v", "1", "-vf", "scale=480:-2", out},
                       std::chrono::seconds(120));
  cost.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  cost.note = run.ok() ? "" : "ffmpeg failed: " + run.err.substr(0, 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  count_since(server, before, cost);
  return cost;
}

void print_row(const char* who, const char* kind, double seconds, const Cost& c) {
  std::printf("%-7s %-5s %9.3f s %10.1f ms %12llu B %4zu req  %s\n", who, kind, seconds, c.ms,
              static_cast<unsigned long long>(c.bytes), c.requests, c.note.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: thumbs-bench FILE SECONDS...\n");
    return 2;
  }
  const std::string file = std::filesystem::absolute(argv[1]).string();
  std::vector<double> positions;
  for (int i = 2; i < argc; ++i) positions.push_back(std::strtod(argv[i], nullptr));

  rig::TestHttpServer server;
  if (server.port() == 0) return 1;
  server.serve_file("/video", file);
  const std::string url = server.url("/video");

  auto waiter = std::make_shared<Waiter>();
  std::shared_ptr<thumbs::LazyThumbs> handle =
      thumbs::LazyThumbs::create(url, thumbs::ThumbsConfig{}, std::make_unique<BenchListener>(waiter));
  std::printf("%-7s %-5s %11s %13s %14s %8s\n", "who", "kind", "position", "time", "bytes", "requests");
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const Cost cost = engine_thumbnail(*handle, *waiter, server, std::uint64_t(positions[i] * 1000));
    print_row("engine", i == 0 ? "cold" : "warm", positions[i], cost);
  }
  handle->close();
  const std::string out = (std::filesystem::temp_directory_path() / "thumbs-bench.jpg").string();
  for (double position : positions) print_row("ffmpeg", "-", position, ffmpeg_thumbnail(server, url, position, out));
  std::filesystem::remove(out);
  return 0;
}
