// adds.cpp: how fast the download service takes new jobs beside a stored
// list of 1, 50 and 500 big jobs, as the page sees it: from sending one
// "download-add" to the "download-state" event that lists the job. Then the
// close, timed, and what it left: the store holding every job, and no
// temporary store beside it.
#include "tools/downloads_bench/adds.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/src/downloads/download_store.h"
#include "core/src/downloads/downloads_start.h"
#include "tests/rig/http_server.h"

namespace palomerine::tools {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using core::downloads::DownloadCommand;
using core::downloads::DownloadState;
using core::downloads::Job;

// The size of the last "download-state" event's list, and a wait for it.
class ListedJobs {
 public:
  // The lambda keeps `this`, so the object must outlive whatever holds the sink. Events of other
  // types are ignored, and the lock lets the sink run on another thread than wait_for().
  core::bridge::EventSink sink() {
    return [this](core::bridge::Outbound event) {
      const auto* state = std::get_if<core::bridge::Outbound::DownloadState>(&event.value);
      if (!state) return;
      std::lock_guard lock(mutex_);
      listed_ = state->jobs.size();
      changed_.notify_all();
    };
  }
  // Waits for exactly `count`, not at least that many, so callers must not let the list grow past
  // it first. An event that came before the call still counts, as the size is kept; false after
  // ten minutes.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 10min, [&] { return listed_ == count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t listed_ = 0;
};

// The id names both folder and files: "s3" gives s3/s3.mkv and s3/s3.json. The text travels inside
// the job, which is what makes it big.
core::bridge::DownloadJob big_job(const std::string& id, const std::string& url, std::size_t text_bytes) {
  return {id, "Title " + id, {{url, id + "/" + id + ".mkv", core::bridge::DownloadKind::Video, {}}},
          {{id + "/" + id + ".json", std::string(text_bytes, 'x')}}};
}

// Counts names that begin with the store's name and go on: "downloads.json.tmp" would count,
// "downloads.json" itself and the folder "d" do not.
std::size_t temp_stores_beside(const std::filesystem::path& store) {
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(store.parent_path())) {
    const std::string name = entry.path().filename().string();
    if (name != store.filename().string() && name.starts_with(store.filename().string())) ++count;
  }
  return count;
}

struct Round {
  double adds_per_second = 0;
  double close_seconds = 0;
  std::size_t stored_after = 0;
  std::size_t temp_stores = 0;
  bool stopped = false;
};

// One stored job holds the only slot on a held answer, so the jobs added
// stay queued and no worker's work is timed.
bool run_round(rig::TestHttpServer& server, std::size_t stored, std::size_t text_bytes, int adds, Round& round) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/downloads-adds-XXXXXX";
  if (!::mkdtemp(pattern)) return false;
  const std::filesystem::path dir = pattern;
  const auto store = dir / "downloads.json";
  const auto folder = dir / "d";
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < stored; ++i) {
    Job job;
    job.job = big_job("s" + std::to_string(i), server.url("/held.mkv"), text_bytes);
    job.folder = folder;
    // Only the first job may start; the paused ones add to the list without competing for the
    // slot.
    job.state = i == 0 ? DownloadState::Queued : DownloadState::Paused;
    jobs.push_back(std::move(job));
  }
  if (core::downloads::save_download_store(store, folder, 1, jobs)) return false;

  // Declared before the service, so it is destroyed after it and the sink's pointer stays valid.
  ListedJobs listed;
  auto service = core::downloads::start_downloads(store, folder, listed.sink());
  // Waiting for the stored list first keeps loading the store out of the timed part.
  if (!service.has_value() || !listed.wait_for(stored)) return false;
  const auto began = Clock::now();
  for (int i = 0; i < adds; ++i) {
    core::downloads::send_download_command(
        service.value().handle->sender,
        DownloadCommand{DownloadCommand::Add{{big_job("a" + std::to_string(i), server.url("/held.mkv"), text_bytes)}}});
    // The next job is sent only once this one is listed: beside 50 stored jobs, the first add
    // waits for 51. The rate is therefore that of single adds, not of a batch.
    if (!listed.wait_for(stored + static_cast<std::size_t>(i) + 1)) return false;
  }
  round.adds_per_second = adds / std::chrono::duration<double>(Clock::now() - began).count();
  const auto closing = Clock::now();
  round.stopped = core::downloads::stop_downloads(service.value(), 60s);
  round.close_seconds = std::chrono::duration<double>(Clock::now() - closing).count();
  // Released only after the close is timed, so stopping has to deal with a download still on hold.
  server.release_holds();
  // Read back from disk after the close; with 50 stored and 20 added, a complete store gives 70.
  round.stored_after = core::downloads::load_download_store(store, folder).jobs.size();
  round.temp_stores = temp_stores_beside(store);
  std::filesystem::remove_all(dir);
  return true;
}

}  // namespace

int run_add_bench(int argc, char** argv) {
  // argv[1] is the word "adds", so the numbers start at argv[2]. Text that is no number parses as
  // 0 and ends in the usage message.
  const std::size_t kib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 100;
  const int adds = argc > 3 ? std::atoi(argv[3]) : 20;
  if (kib == 0 || adds <= 0) {
    std::fprintf(stderr, "usage: downloads-bench adds [TEXT_KIB] [ADDS]\n");
    return 2;
  }
  rig::TestHttpServer server;
  server.serve_body("/held.mkv", std::string(1 << 20, 'v'));
  server.behave("/held.mkv", {.hold_after = 1});
  std::printf("each job holds a text of %zu KiB; %d jobs added one at a time\n", kib, adds);
  std::printf("%8s %10s %10s %9s %8s %6s\n", "stored", "adds/s", "ms/add", "close s", "stored", "temp");
  for (const std::size_t stored : {std::size_t{1}, std::size_t{50}, std::size_t{500}}) {
    Round round;
    // Shifting by 10 turns KiB into bytes: 100 becomes 102,400, so 500 stored jobs carry about 49
    // MiB of text. A failed round gets its own row and the next size is still tried.
    if (!run_round(server, stored, kib << 10, adds, round)) {
      std::printf("%8zu failed\n", stored);
      continue;
    }
    // The rate is an average, and ms/add is its inverse: 20 adds in 0.5 s print as 40.0 and 25.00.
    std::printf("%8zu %10.1f %10.2f %9.2f %8zu %6zu%s\n", stored, round.adds_per_second,
                1000.0 / round.adds_per_second, round.close_seconds, round.stored_after, round.temp_stores,
                round.stopped ? "" : "  (the close did not end in time)");
  }
  return 0;
}

}  // namespace palomerine::tools
