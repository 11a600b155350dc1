// download_restart_net_test.cpp: the manager and its workers in a process of
// their own (downloads_service), killed while several jobs download, at byte
// counts chosen at random, and started again from the store each time: every
// file completes whole, each restart resumes from its part file, and what was
// written before a kill is not fetched again.
#include <chrono>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/src/downloads/download_paths.h"
#include "core/src/downloads/download_store.h"
#include "core/src/external/child_process.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::downloads {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kFileBytes = 3'000'000;
constexpr int kFiles = 3;
constexpr int kKills = 8;
// Each answer stops after this many bytes until the child is killed: more
// than the piece a worker writes at once, so each round leaves a longer part
// file, and kKills of them never finish a file.
constexpr int kMinHeldAt = 270'000;
constexpr int kMaxHeldAt = 340'000;
static_assert(std::uint64_t{kKills} * kMaxHeldAt < kFileBytes);

std::string file_body(int seed) {
  std::string body(kFileBytes, '\0');
  std::mt19937 random(static_cast<unsigned>(seed));
  for (char& c : body) c = static_cast<char>(random());
  return body;
}

// The service as the application starts it, until it is killed.
external::ChildProcess start_service(const std::filesystem::path& store, const std::filesystem::path& folder) {
  auto child = external::ChildProcess::spawn(PALOMERINE_DOWNLOADS_SERVICE, {store.string(), folder.string()});
  if (!child.has_value()) throw std::runtime_error("downloads_service: " + child.error());
  return std::move(child).value();
}

void kill_service(external::ChildProcess& child) {
  child.kill();
  (void)child.wait();
}

std::filesystem::path file_path(const std::filesystem::path& folder, int i) {
  return folder / ("Show/e" + std::to_string(i) + ".mkv");
}

std::uint64_t part_length(const std::filesystem::path& folder, int i) {
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(part_path(file_path(folder, i)), error);
  return error ? 0 : length;
}

// Waits until every file's part is longer than `before` says; false at the time-out.
bool parts_grew(const std::filesystem::path& folder, const std::vector<std::uint64_t>& before) {
  for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
    bool grew = true;
    for (int i = 0; i < kFiles; ++i) grew = grew && part_length(folder, i) > before[i];
    if (grew) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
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
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "/v" + std::to_string(i) + ".mkv";
    server.serve_body(name, file_body(i));
    Job job;
    job.job = {"j" + std::to_string(i), "J", {{server.url(name), "Show/e" + std::to_string(i) + ".mkv",
                                                bridge::DownloadKind::Video, {}}}, {}};
    job.folder = folder;
    jobs.push_back(std::move(job));
  }
  ASSERT_EQ(save_download_store(store, folder, kFiles, jobs), std::nullopt);

  // Every round, the kill comes when each file's answer is held mid-body and
  // its part file has grown, however slowly the child starts: no round
  // depends on timing. The next start must ask for the rest of each part.
  std::mt19937 random(20261213);
  std::vector<std::uint64_t> lengths(kFiles, 0);
  std::vector<std::vector<std::string>> ranges(kFiles, std::vector<std::string>{""});
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE(kill);
    for (int i = 0; i < kFiles; ++i) {
      const int held_at = std::uniform_int_distribution<int>(kMinHeldAt, kMaxHeldAt)(random);
      server.behave("/v" + std::to_string(i) + ".mkv", {.hold_after = held_at});
    }
    auto child = start_service(store, folder);
    const bool held = server.wait_for_holds(kFiles, 60s) && parts_grew(folder, lengths);
    kill_service(child);
    server.release_holds();
    ASSERT_TRUE(held);
    for (int i = 0; i < kFiles; ++i) {
      lengths[i] = part_length(folder, i);
      ranges[i].push_back("bytes=" + std::to_string(lengths[i]) + "-");
    }
  }
  ASSERT_FALSE(all_done(store));
  server.clear_behaviours();
  auto child = start_service(store, folder);
  for (auto deadline = std::chrono::steady_clock::now() + 60s; !all_done(store);) {
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(20ms);
  }
  kill_service(child);

  ASSERT_TRUE(all_done(store));
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(rig::read_file(file_path(folder, i).string()) == file_body(i));
    std::vector<std::string> asked;
    for (const auto& request : server.requests_for("/v" + std::to_string(i) + ".mkv")) asked.push_back(request.range);
    EXPECT_EQ(asked, ranges[i]);
  }
}

}  // namespace
}  // namespace palomerine::core::downloads
