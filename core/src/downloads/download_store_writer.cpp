// download_store_writer.cpp: the thread "downloads-store".
#include "core/src/downloads/download_store_writer.h"

#include <utility>

#include "base/src/log.h"
#include "core/src/downloads/downloads_log.h"

namespace palomerine::core::downloads {
namespace {

// The page's text for a list that could not be written, `reason` being the system's.
std::string store_failure_message(const std::string& reason) { return "Can't save the download list: " + reason; }

}  // namespace

StoreWriter::StoreWriter(std::filesystem::path store_path, bridge::EventSink events,
                         std::chrono::milliseconds retry_after)
    : path_(std::move(store_path)), events_(std::move(events)), retry_after_(retry_after) {}

StoreWriter::~StoreWriter() { close(); }

base::Failure StoreWriter::start() {
  std::lock_guard lock(mutex_);
  auto thread = base::spawn_thread("downloads-store", [this] { run(); });
  if (!thread.has_value()) return std::move(thread).error();
  thread_ = std::move(thread).value();
  return std::nullopt;
}

bool StoreWriter::write(const StoreSnapshot& list) {
  const base::Failure failure = write_download_store(path_, store_snapshot_text(list));
  if (!failure) {
    if (failing_) LOG_INFO(kDownloadsLogTarget, "download list " + path_.string() + " written again");
    failing_ = false;
    return true;
  }
  // Once per run: the retries of a full disk would otherwise flood the page
  // and the log, which may well be on the same disk.
  if (!failing_) {
    LOG_WARN(kDownloadsLogTarget,
             "download list " + path_.string() + " could not be written (" + *failure + "); it is kept and tried again");
    bridge::send_to_sink(events_, bridge::Outbound::Error{store_failure_message(*failure)});
  }
  failing_ = true;
  return false;
}

void StoreWriter::run() {
  // The list that failed to be written, until a write succeeds or a newer list replaces it.
  std::optional<StoreSnapshot> unwritten;
  std::unique_lock lock(mutex_);
  for (;;) {
    const auto woken = [this] { return pending_.has_value() || closed_; };
    if (unwritten) {
      changed_.wait_for(lock, retry_after_, woken);
    } else {
      changed_.wait(lock, woken);
    }
    if (pending_) {
      unwritten = std::move(*pending_);  // the newest list wins
      pending_.reset();
    }
    if (!unwritten) return;  // closed, and everything is written
    const bool last = closed_;
    lock.unlock();
    if (write(*unwritten)) unwritten.reset();
    lock.lock();
    if (last) return;
  }
}

void StoreWriter::save(StoreSnapshot snapshot) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    if (thread_.joinable()) {
      pending_ = std::move(snapshot);
      changed_.notify_one();
      return;
    }
  }
  (void)write(snapshot);
}

void StoreWriter::close() {
  base::JoinHandle thread;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    thread = std::move(thread_);
  }
  changed_.notify_all();
  thread.join();
}

}  // namespace palomerine::core::downloads
