// download_remove_net_test.cpp: removing jobs with their files, with the
// service as the application starts it and workers fetching from the
// loopback server: only what a job wrote itself is deleted, also when the
// job was finished before a restart, and never what stood in place of a
// part file the job could not open; a job from a store that did not record
// what jobs wrote loses its part files but not their folders, and the log
// names what it keeps.
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/src/json_encode.h"
#include "core/src/downloads/download_store.h"
#include "core/src/downloads/downloads_log.h"
#include "tests/rig/captured_log.h"
#include "core/src/downloads/downloads_start.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::downloads {
namespace {

using bridge::DownloadKind;
using namespace std::chrono_literals;

// The "download-state" events of one service, as "id:state" lists.
class StateEvents {
 public:
  static bridge::EventSink sink(const std::shared_ptr<StateEvents>& events) {
    return [events](bridge::Outbound event) {
      const auto* state = std::get_if<bridge::Outbound::DownloadState>(&event.value);
      if (!state) return;
      std::string jobs;
      for (const auto& job : state->jobs) jobs += (jobs.empty() ? "" : " ") + job.id + ":" + job.state;
      std::lock_guard lock(events->mutex_);
      events->last_ = jobs;
      events->changed_.notify_all();
    };
  }
  // Waits for a "download-state" event listing exactly `jobs`; the bound
  // only ends a test that would otherwise hang.
  bool wait_for(const std::string& jobs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] { return last_ == jobs; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::string> last_;
};

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

TEST(DownloadRemove, OnlyWhatTheJobWroteGoesWithIt) {
  rig::TestHttpServer server;
  server.serve_body("/e1.mkv", std::string(5000, 'v'));
  server.serve_body("/e1.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
  server.serve_body("/e2.mkv", std::string(7000, 'w'));
  rig::TempDir dir;
  const auto folder = dir.path() / "d";
  const auto store = dir.path() / "downloads.json";
  // The user's own file, where the first job would put its video: the worker
  // leaves it, and the job is done without fetching it.
  write_text(folder / "Show/e1.mkv", "mine");
  const bridge::DownloadJob a{"a",
                              "A",
                              {{server.url("/e1.mkv"), "Show/e1.mkv", DownloadKind::Video, {}},
                               {server.url("/e1.srt"), "Show/e1.srt", DownloadKind::Subtitle, {}}},
                              {{"Show/e1.json", "{}"}}};
  const bridge::DownloadJob b{"b", "B", {{server.url("/e2.mkv"), "Other/e2.mkv", DownloadKind::Video, {}}}, {}};

  auto first = std::make_shared<StateEvents>();
  auto service = start_downloads(store, folder, StateEvents::sink(first));
  ASSERT_TRUE(service.has_value()) << service.error();
  send_download_command(service.value().handle->sender, DownloadCommand{DownloadCommand::Add{{a, b}}});
  ASSERT_TRUE(first->wait_for("a:done b:done"));
  EXPECT_TRUE(server.requests_for("/e1.mkv").empty());
  EXPECT_EQ(rig::read_file((folder / "Other/e2.mkv").string()), std::string(7000, 'w'));
  ASSERT_TRUE(stop_downloads(service.value(), 60s));

  // Started again from the store, the jobs are removed with their files.
  auto second = std::make_shared<StateEvents>();
  auto restarted = start_downloads(store, folder, StateEvents::sink(second));
  ASSERT_TRUE(restarted.has_value()) << restarted.error();
  ASSERT_TRUE(second->wait_for("a:done b:done"));
  send_download_command(restarted.value().handle->sender, DownloadCommand{DownloadCommand::Remove{"a", true}});
  send_download_command(restarted.value().handle->sender, DownloadCommand{DownloadCommand::Remove{"b", true}});
  ASSERT_TRUE(second->wait_for(""));
  EXPECT_EQ(rig::read_file((folder / "Show/e1.mkv").string()), "mine");
  EXPECT_FALSE(std::filesystem::exists(folder / "Show/e1.srt"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Show/e1.json"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Other"));
  EXPECT_TRUE(stop_downloads(restarted.value(), 60s));
}

bool is_there(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

TEST(DownloadRemove, WhatStoodInPlaceOfAPartFileStays) {
  rig::TestHttpServer server;
  server.serve_body("/v.mkv", std::string(5000, 'v'));
  rig::TempDir dir;
  rig::TempDir outside;
  const auto folder = dir.path() / "d";
  std::filesystem::create_directories(folder / "F");
  std::filesystem::create_directories(folder / "L");
  std::filesystem::create_directories(folder / "T");
  ASSERT_EQ(::mkfifo((folder / "F/v.mkv.part").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder / "T/t.json.part").c_str(), 0600), 0);
  write_text(outside.path() / "mine.mkv", "mine");
  std::filesystem::create_symlink(outside.path() / "mine.mkv", folder / "L/v.mkv.part");
  const std::string url = server.url("/v.mkv");
  const std::vector<bridge::DownloadJob> jobs = {
      {"fifo", "F", {{url, "F/v.mkv", DownloadKind::Video, {}}}, {}},
      {"link", "L", {{url, "L/v.mkv", DownloadKind::Video, {}}}, {}},
      {"text", "T", {{url, "T/v.mkv", DownloadKind::Video, {}}}, {{"T/t.json", "{}"}}},
  };

  auto events = std::make_shared<StateEvents>();
  auto service = start_downloads(dir.path() / "downloads.json", folder, StateEvents::sink(events));
  ASSERT_TRUE(service.has_value()) << service.error();
  send_download_command(service.value().handle->sender, DownloadCommand{DownloadCommand::Config{3}});
  send_download_command(service.value().handle->sender, DownloadCommand{DownloadCommand::Add{jobs}});
  ASSERT_TRUE(events->wait_for("fifo:failed link:failed text:failed"));
  for (const char* id : {"fifo", "link", "text"}) {
    send_download_command(service.value().handle->sender, DownloadCommand{DownloadCommand::Remove{id, true}});
  }
  ASSERT_TRUE(events->wait_for(""));
  EXPECT_TRUE(stop_downloads(service.value(), 60s));
  for (const char* planted : {"F/v.mkv.part", "L/v.mkv.part", "T/t.json.part"}) {
    EXPECT_TRUE(is_there(folder / planted)) << planted << " was deleted";
  }
  EXPECT_EQ(rig::read_file((outside.path() / "mine.mkv").string()), "mine");
}

std::string json_text(const std::filesystem::path& path) {
  std::string text;
  base::JsonWriter w(text);
  base::encode_json(w, path);
  return text;
}

// Jobs as a store wrote them before it kept the paths each job wrote: the
// files under their final names may be the user's own, the part files are
// the worker's.
TEST(DownloadRemove, AJobFromAStoreThatDidNotRecordItsWritingLosesItsPartFilesAndNamesWhatItKeeps) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  ASSERT_NE(log, nullptr);
  rig::TempDir dir;
  const auto folder = dir.path() / "d";
  const auto store = dir.path() / "downloads.json";
  const std::string at = json_text(folder);
  write_text(store, R"({"folder":)" + at + R"(,"concurrent":2,"jobs":[)"
                    R"({"id":"job1","title":"Show","files":[)"
                    R"({"url":"https://h/e1.mkv","path":"Show/e1.mkv","kind":"video"},)"
                    R"({"url":"https://h/e1.srt","path":"Show/e1.srt","kind":"subtitle"}],)"
                    R"("texts":[{"path":"Show/e1.json","text":"{}"}],"folder":)" + at +
                    R"(,"state":"paused","bytes":7500,"total":20000,"error":null},)"
                    R"({"id":"job2","title":"Film","files":[{"url":"https://h/f.mkv","path":"Film/f.mkv","kind":"video"}],)"
                    R"("texts":[],"folder":)" + at + R"(,"state":"done","bytes":4,"total":4,"error":null},)"
                    R"({"id":"job3","title":"Series","files":[)"
                    R"({"url":"https://h/s1e1.mkv","path":"Series/Season 1/s1e1.mkv","kind":"video"}],)"
                    R"("texts":[],"folder":)" + at + R"(,"state":"paused","bytes":10,"total":null,"error":null}]})");
  write_text(folder / "Show/e1.mkv.part", std::string(7500, 'v'));
  write_text(folder / "Series/Season 1/s1e1.mkv.part", std::string(10, 'v'));
  write_text(folder / "Show/e1.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
  write_text(folder / "Show/e1.json", "{}");
  write_text(folder / "Film/f.mkv", "film");

  auto events = std::make_shared<StateEvents>();
  auto service = start_downloads(store, folder, StateEvents::sink(events));
  ASSERT_TRUE(service.has_value()) << service.error();
  ASSERT_TRUE(events->wait_for("job1:paused job2:done job3:paused"));
  (void)log->take();
  send_download_command(service.value().handle->sender, DownloadCommand{DownloadCommand::Remove{"job1", true}});
  ASSERT_TRUE(events->wait_for("job2:done job3:paused"));
  EXPECT_EQ(log->take(base::LogLevel::Info, kDownloadsLogTarget),
            (std::vector<std::string>{
                "download files deleted id=job1",
                "download job1: kept " + (folder / "Show/e1.srt").string() + ", not known to be the job's",
                "download job1: kept " + (folder / "Show/e1.json").string() + ", not known to be the job's",
            }));
  EXPECT_FALSE(std::filesystem::exists(folder / "Show/e1.mkv.part"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Show/e1.srt"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Show/e1.json"));

  // Nothing of the finished job is certainly its own: nothing is deleted, and
  // the log does not say otherwise.
  send_download_command(service.value().handle->sender, DownloadCommand{DownloadCommand::Remove{"job2", true}});
  ASSERT_TRUE(events->wait_for("job3:paused"));
  EXPECT_EQ(log->take(base::LogLevel::Info, kDownloadsLogTarget),
            (std::vector<std::string>{
                "download job2: kept " + (folder / "Film/f.mkv").string() + ", not known to be the job's",
            }));
  EXPECT_EQ(rig::read_file((folder / "Film/f.mkv").string()), "film");

  // The folders that held a part file alone may have been the user's before
  // the job came: they stay, and the log names the one left empty.
  send_download_command(service.value().handle->sender, DownloadCommand{DownloadCommand::Remove{"job3", true}});
  ASSERT_TRUE(events->wait_for(""));
  EXPECT_EQ(log->take(base::LogLevel::Info, kDownloadsLogTarget),
            (std::vector<std::string>{
                "download files deleted id=job3",
                "download job3: kept " + (folder / "Series/Season 1").string() + ", not known to be the job's",
            }));
  EXPECT_FALSE(std::filesystem::exists(folder / "Series/Season 1/s1e1.mkv.part"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "Series/Season 1"));
  EXPECT_TRUE(stop_downloads(service.value(), 60s));
}

}  // namespace
}  // namespace palomerine::core::downloads
