// downloads_stop_net_test.cpp: the service's end. Stopped while its worker
// is held mid-body by the server, the thread ends within the bound, the list
// is saved with the job to resume and the part file keeps what arrived.
// Stopped right after many big jobs came, it has stored every job it took
// and left no temporary store. A service nobody holds any more ends by
// itself.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "core/src/downloads/download_paths.h"
#include "core/src/downloads/download_store.h"
#include "core/src/downloads/downloads_start.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::downloads {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kHeldAt = 200'000;

std::uint64_t file_length(const std::filesystem::path& path) {
  std::error_code error;
  const std::uintmax_t length = std::filesystem::file_size(path, error);
  return error ? 0 : length;
}

TEST(DownloadsStop, AHeldDownloadStopsWithItsListSavedAndItsPartKept) {
  rig::TestHttpServer server;
  rig::TempDir dir;
  std::string body(3 * kHeldAt, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 + i / 251);
  server.serve_body("/v.mkv", body);
  server.behave("/v.mkv", {.hold_after = kHeldAt});
  const auto store = dir.path() / "downloads.json";
  const auto folder = dir.path() / "d";
  Job job;
  job.job = {"j", "J", {{server.url("/v.mkv"), "Show/v.mkv", bridge::DownloadKind::Video, {}}}, {}};
  job.folder = folder;
  ASSERT_EQ(save_download_store(store, folder, 1, std::vector<Job>{job}), std::nullopt);

  auto service = start_downloads(store, folder, {});
  ASSERT_TRUE(service.has_value()) << service.error();
  const auto part = part_path(folder / "Show/v.mkv");
  bool held = server.wait_for_holds(1, 60s);
  for (const auto end = std::chrono::steady_clock::now() + 60s; held && file_length(part) < kHeldAt;) {
    if (std::chrono::steady_clock::now() > end) held = false;
    std::this_thread::sleep_for(5ms);
  }
  // The handle keeps its sender: the thread ends because it was asked to.
  const bool stopped = stop_downloads(service.value(), 30s);
  server.release_holds();
  ASSERT_TRUE(held);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(stop_downloads(service.value(), 0ms)) << "a second stop has nothing to wait for";

  const StoreContents contents = load_download_store(store, "/none");
  ASSERT_EQ(contents.jobs.size(), 1u);
  EXPECT_EQ(contents.jobs[0].state, DownloadState::Queued);
  EXPECT_TRUE(rig::read_file(part.string()) == body.substr(0, kHeldAt));
}

TEST(DownloadsStop, EveryJobTakenIsStoredAndNoTemporaryStoreIsLeft) {
  // 80 jobs of 540 kB: each within the limit of one job, 43 MB in all.
  constexpr int kJobs = 80;
  constexpr std::size_t kTextBytes = 540'000;
  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  // The download folder is a file: each job that starts fails at once,
  // writing nothing, so only the list's own work is done.
  const auto folder = dir.path() / "d";
  std::ofstream(folder) << "a file";
  struct Listed {
    std::mutex mutex;
    std::set<std::string> ids;  // every job a "download-state" event listed
  };
  auto listed = std::make_shared<Listed>();
  auto service = start_downloads(store, folder, [listed](bridge::Outbound event) {
    const auto* state = std::get_if<bridge::Outbound::DownloadState>(&event.value);
    if (!state) return;
    std::lock_guard lock(listed->mutex);
    for (const auto& job : state->jobs) listed->ids.insert(job.id);
  });
  ASSERT_TRUE(service.has_value()) << service.error();
  for (int i = 0; i < kJobs; ++i) {
    const std::string id = "j" + std::to_string(i);
    send_download_command(service.value().handle->sender,
                          DownloadCommand{DownloadCommand::Add{{{id,
                                                                 "J",
                                                                 {{"https://h/v", id + "/v.mkv",
                                                                   bridge::DownloadKind::Video, {}}},
                                                                 {{id + "/v.json", std::string(kTextBytes, 'x')}}}}}});
  }
  // As the application's close does, with its time.
  EXPECT_TRUE(stop_downloads(service.value(), 10s));

  std::set<std::string> stored;
  for (const Job& job : load_download_store(store, "/none").jobs) stored.insert(job.job.id);
  std::lock_guard lock(listed->mutex);
  EXPECT_EQ(listed->ids.size(), static_cast<std::size_t>(kJobs));
  EXPECT_EQ(stored, listed->ids);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "downloads.json" || name == "d") << name << " was left beside the store";
  }
}

TEST(DownloadsStop, ItsThreadEndsOnceNobodyHoldsTheHandle) {
  rig::TempDir dir;
  auto service = start_downloads(dir.path() / "downloads.json", dir.path() / "d", {});
  ASSERT_TRUE(service.has_value()) << service.error();
  service.value().handle.reset();
  EXPECT_TRUE(service.value().thread.join_for(30s)) << "the thread keeps its own channel open";
}

}  // namespace
}  // namespace palomerine::core::downloads
