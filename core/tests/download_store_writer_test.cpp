// download_store_writer_test.cpp: the thread "downloads-store" on a disk that
// refuses the list: the failure is told once per run of failures, nothing
// stored is lost, no temporary store stays, and the newest list is written
// once the disk takes it again, with no further change needed.
#include "core/src/downloads/download_store_writer.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/owned.h"
#include "core/src/downloads/download_messages.h"
#include "core/src/downloads/download_store_texts.h"
#include "core/src/downloads/downloads_start.h"
#include "tests/rig/captured_log.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::downloads {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kLogTarget = "palomerine_desktop_core::downloads";
// Every list of these tests holding a big job is larger than this; the
// first list, of a small job, is not.
constexpr rlim_t kLimitBytes = 8192;
constexpr std::size_t kBigTitleBytes = 10000;
const std::string kTooLarge = "Can't save the download list: File too large (os error 27)";

// While one lives (or until `lift`), this process may write no regular file
// past kLimitBytes: a write across that size fails with EFBIG, "File too
// large". It is the kernel's own failure of a write, as a full disk's ENOSPC
// is, and needs no privilege. SIGXFSZ is ignored meanwhile, so that the
// write fails instead of ending the process.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = std::min(kLimitBytes, saved_.rlim_max);
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { lift(); }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  void lift() {
    if (lifted_) return;
    lifted_ = true;
    // The limit first: a write refused before it is lifted has had its
    // signal discarded already.
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t saved_handler_ = SIG_DFL;
  bool lifted_ = false;
};

// The changes of the store's folder as they come. Every attempt to write the
// store creates a temporary file there, so the attempts can be counted.
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    ::inotify_add_watch(fd_.get(), folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_DELETE);
  }

  int attempts() const { return attempts_; }

  // Follows the folder until `done` holds; false when it does not within a
  // minute, far past any wait of a working writer.
  bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
      read_changes();
      if (done()) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd ready{fd_.get(), POLLIN, 0};
      ::poll(&ready, 1, static_cast<int>(left.count()));
    }
  }
  bool wait_for_attempts(int count) {
    return wait_until([&] { return attempts_ >= count; });
  }

 private:
  void read_changes() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd_.get(), buffer, sizeof buffer);
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* change = reinterpret_cast<const inotify_event*>(buffer + at);
        if (change->len > 0 && (change->mask & IN_CREATE) &&
            std::string_view(change->name).find(".tmp-") != std::string_view::npos) {
          ++attempts_;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + change->len);
      }
    }
  }

  base::UniqueFd fd_;
  int attempts_ = 0;
};

// The "error" events the page is sent; any thread may send.
class PageErrors {
 public:
  bridge::EventSink sink() {
    return [this](bridge::Outbound event) {
      if (const auto* error = std::get_if<bridge::Outbound::Error>(&event.value)) {
        std::lock_guard lock(mutex_);
        messages_.push_back(error->message);
        came_.notify_all();
      }
    };
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  // False when fewer than `count` have come within a minute.
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    return came_.wait_for(lock, 60s, [&] { return messages_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable came_;
  std::vector<std::string> messages_;
};

DownloadJob text_job(const std::string& id, std::size_t title_bytes) {
  return {id, std::string(title_bytes, 't'), {}, {{id + ".srt", "text of " + id}}};
}

// Lists of the jobs added one by one, the snapshots a manager would save.
class Lists {
 public:
  explicit Lists(std::filesystem::path folder) : folder_(std::move(folder)) {}
  StoreSnapshot add(DownloadJob job) {
    Job added;
    added.job = std::move(job);
    added.folder = folder_;
    jobs_.push_back(std::move(added));
    return texts_.snapshot(folder_, 2, jobs_).value();
  }

 private:
  std::filesystem::path folder_;
  std::vector<Job> jobs_;
  StoreTexts texts_;
};

std::vector<std::string> warnings(rig::CapturedLog* log) {
  return log ? log->take(base::LogLevel::Warn, kLogTarget) : std::vector<std::string>{};
}

class StoreWriterTest : public ::testing::Test {
 protected:
  // Follows the folder until the store holds `list`.
  bool wait_for_store(const StoreSnapshot& list) {
    const std::string text = store_snapshot_text(list);
    return watch_.wait_until([&] { return rig::read_file(store_) == text; });
  }
  // Nothing but the store: no temporary store stays.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
    return names;
  }

  rig::TempDir dir_;
  const std::filesystem::path store_ = dir_.path() / "downloads.json";
  PageErrors page_;
  FolderWatch watch_{dir_.path()};
  Lists lists_{dir_.path() / "d"};
};

const std::vector<std::string> kOnlyTheStore = {"downloads.json"};

// The probe's case: jobs listed on the page while the disk refuses the
// store, then space back and no further change.
TEST_F(StoreWriterTest, AListTheDiskRefusesIsToldOnceKeptAndWrittenWhenTheDiskTakesIt) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  StoreWriter writer(store_, page_.sink(), 10ms);
  ASSERT_EQ(writer.start(), std::nullopt);
  const StoreSnapshot first = lists_.add(text_job("small", 10));
  writer.save(first);
  ASSERT_TRUE(wait_for_store(first));
  const std::string stored = rig::read_file(store_);
  warnings(log);

  FileSizeLimit full;
  StoreSnapshot newest;
  for (int i = 0; i < 8; ++i) {
    // Each list is tried at once, and keeps being tried.
    const int tried = watch_.attempts();
    newest = lists_.add(text_job("big" + std::to_string(i), kBigTitleBytes));
    writer.save(newest);
    ASSERT_TRUE(watch_.wait_for_attempts(tried + 2)) << i;
  }
  ASSERT_TRUE(watch_.wait_for_attempts(watch_.attempts() + 5));
  EXPECT_EQ(rig::read_file(store_), stored);
  EXPECT_EQ(page_.messages(), std::vector<std::string>{kTooLarge});
  if (log) {
    EXPECT_EQ(warnings(log), std::vector<std::string>{"download list " + store_.string() +
                                                      " could not be written (File too large (os error 27)); it is kept and "
                                                      "tried again"});
  }
  full.lift();
  ASSERT_TRUE(wait_for_store(newest));
  EXPECT_EQ(folder_names(), kOnlyTheStore);

  // A success ends the run: the next failure is told again.
  FileSizeLimit full_again;
  const StoreSnapshot later = lists_.add(text_job("later", kBigTitleBytes));
  writer.save(later);
  ASSERT_TRUE(page_.wait_for(2));
  full_again.lift();
  ASSERT_TRUE(wait_for_store(later));
  writer.close();
  EXPECT_EQ(page_.messages(), (std::vector<std::string>{kTooLarge, kTooLarge}));
  EXPECT_EQ(warnings(log).size(), log ? 1u : 0u);
  EXPECT_EQ(folder_names(), kOnlyTheStore);
}

// With a retry an hour away, only a new list or the close can bring the
// write: each of them does at once.
TEST_F(StoreWriterTest, ANewListAndTheCloseWriteAtOnceWhileARetryWaits) {
  StoreWriter writer(store_, page_.sink(), 1h);
  ASSERT_EQ(writer.start(), std::nullopt);
  {
    FileSizeLimit full;
    writer.save(lists_.add(text_job("a", kBigTitleBytes)));
    ASSERT_TRUE(page_.wait_for(1));
  }
  const StoreSnapshot next = lists_.add(text_job("b", 10));
  writer.save(next);
  ASSERT_TRUE(wait_for_store(next));

  StoreSnapshot last;
  {
    FileSizeLimit full;
    last = lists_.add(text_job("c", kBigTitleBytes));
    writer.save(last);
    ASSERT_TRUE(page_.wait_for(2));
  }
  writer.close();
  EXPECT_EQ(rig::read_file(store_), store_snapshot_text(last));
  EXPECT_EQ(page_.messages(), (std::vector<std::string>{kTooLarge, kTooLarge}));
  EXPECT_EQ(folder_names(), kOnlyTheStore);
}

// The service's writer tells the page through the service's sink.
TEST_F(StoreWriterTest, TheDownloadServiceTellsThePageWhenItsListCannotBeSaved) {
  auto service = start_downloads(store_, dir_.path() / "d", page_.sink());
  ASSERT_TRUE(service.has_value()) << service.error();
  // The first list, empty, is written before the disk fills.
  ASSERT_TRUE(watch_.wait_until([&] { return !rig::read_file(store_).empty(); }));
  {
    FileSizeLimit full;
    send_download_command(service.value().handle->sender,
                          DownloadCommand{DownloadCommand::Add{{text_job("big", kBigTitleBytes)}}});
    ASSERT_TRUE(page_.wait_for(1));
  }
  ASSERT_TRUE(watch_.wait_until([&] { return rig::read_file(store_).find("\"id\":\"big\"") != std::string::npos; }));
  EXPECT_TRUE(stop_downloads(service.value(), 5s));
  EXPECT_EQ(page_.messages(), std::vector<std::string>{kTooLarge});
}

}  // namespace
}  // namespace palomerine::core::downloads
