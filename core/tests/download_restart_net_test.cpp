// download_restart_net_test.cpp: the manager and its workers in a child
// process, killed at random points while several jobs download and started
// again from the store each time: every file completes whole, each restart
// resumes from its part file, and what was written before a kill is not
// fetched again.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include <gtest/gtest.h>

#include "core/src/downloads/download_store.h"
#include "core/src/downloads/downloads_start.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::downloads {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kFileBytes = 3'000'000;
constexpr std::uint64_t kBytesPerSecond = 3'000'000;
// What a kill may lose of an answer: what was on its way and not yet in the part file.
constexpr std::uint64_t kLostPerKill = 1'000'000;

std::string file_body(int seed) {
  std::string body(kFileBytes, '\0');
  std::mt19937 random(static_cast<unsigned>(seed));
  for (char& c : body) c = static_cast<char>(random());
  return body;
}

// The child: the service as the application starts it, until it is killed.
[[noreturn]] void run_manager(const std::filesystem::path& store, const std::filesystem::path& folder) {
  auto handle = start_downloads(store, folder, {});
  if (!handle.has_value()) ::_exit(1);
  for (;;) ::pause();
}

bool all_done(const std::filesystem::path& store) {
  const StoreContents contents = load_download_store(store, "/none");
  if (contents.jobs.empty()) return false;
  for (const Job& job : contents.jobs) {
    if (job.state != DownloadState::Done) return false;
  }
  return true;
}

TEST(DownloadRestart, KilledAndStartedAgainEveryFileCompletesOnce) {
  rig::TestHttpServer server;
  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  const auto folder = dir.path() / "d";
  std::vector<Job> jobs;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "/v" + std::to_string(i) + ".mkv";
    server.serve_body(name, file_body(i));
    server.behave(name, {.bytes_per_second = kBytesPerSecond});
    Job job;
    job.job = {"j" + std::to_string(i), "J", {{server.url(name), "Show/e" + std::to_string(i) + ".mkv",
                                                bridge::DownloadKind::Video, {}}}, {}};
    job.folder = folder;
    jobs.push_back(std::move(job));
  }
  save_download_store(store, folder, 3, jobs);

  std::mt19937 random(20261213);
  int kills = 0;
  for (; kills < 20 && !all_done(store); ++kills) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) run_manager(store, folder);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 120)(random)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) run_manager(store, folder);
  for (auto deadline = std::chrono::steady_clock::now() + 30s; !all_done(store);) {
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  ASSERT_TRUE(all_done(store));
  EXPECT_GE(kills, 10);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(rig::read_file((folder / ("Show/e" + std::to_string(i) + ".mkv")).string()) == file_body(i));
    const auto requests = server.requests_for("/v" + std::to_string(i) + ".mkv");
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().range, "");
    std::uint64_t sent = 0;
    std::uint64_t last_start = 0;
    for (const auto& request : requests) {
      sent += request.bytes_sent;
      if (request.range.empty()) continue;
      // Each restart continues where the part file stopped: never further back.
      const std::uint64_t start = std::stoull(request.range.substr(6));
      EXPECT_GE(start, last_start) << request.range;
      last_start = start;
    }
    EXPECT_GT(requests.size(), 1u);
    EXPECT_LE(sent, kFileBytes + static_cast<std::uint64_t>(kills) * kLostPerKill);
  }
}

}  // namespace
}  // namespace palomerine::core::downloads
