// download_store_writer.cpp: the thread "downloads-store".
#include "core/src/downloads/download_store_writer.h"

#include <utility>

namespace palomerine::core::downloads {
namespace {

void write_snapshot(const std::filesystem::path& path, const StoreSnapshot& snapshot) {
  write_download_store(path, store_snapshot_text(snapshot));
}

}  // namespace

StoreWriter::StoreWriter(std::filesystem::path store_path) : path_(std::move(store_path)) {}

StoreWriter::~StoreWriter() { close(); }

base::Failure StoreWriter::start() {
  std::lock_guard lock(mutex_);
  auto thread = base::spawn_thread("downloads-store", [this] { run(); });
  if (!thread.has_value()) return std::move(thread).error();
  thread_ = std::move(thread).value();
  return std::nullopt;
}

void StoreWriter::run() {
  for (;;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return pending_.has_value() || closed_; });
    if (!pending_) return;
    const StoreSnapshot list = std::move(*pending_);
    pending_.reset();
    lock.unlock();
    write_snapshot(path_, list);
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
  write_snapshot(path_, snapshot);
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
