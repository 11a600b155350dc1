// download_store_writer.h: `StoreWriter`, which writes the manager's lists
// to `downloads.json` on the thread "downloads-store", so that the manager
// never waits for the disk. A write of a big list takes long (the whole
// file, flushed to the disk); lists handed over meanwhile replace one
// another, and only the newest is written next, so a burst of changes costs
// one or two writes however many changes it holds. The close writes the
// newest list and waits for that write, so no temporary store is left
// behind. Saves come from the manager's thread; the close from any thread.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "base/src/result.h"
#include "base/src/thread.h"
#include "core/src/downloads/download_store.h"

namespace palomerine::core::downloads {

class StoreWriter {
 public:
  // Until `start`, each list is written at once on the thread that saves it.
  explicit StoreWriter(std::filesystem::path store_path);
  ~StoreWriter();  // closes
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Starts the thread; the failure is the system's text.
  base::Failure start();
  // Hands the list to the thread, or writes it at once without one. Dropped
  // after the close.
  void save(StoreSnapshot snapshot);
  // Writes the newest list handed over that is not written yet, waits for
  // the write and ends the thread. Lists saved later are dropped. Safe to
  // call twice.
  void close();

 private:
  void run();  // the thread's body

  const std::filesystem::path path_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a list came, or the close
  // Guarded by `mutex_`. One slot, not a channel: however fast lists come,
  // at most one waits beside the one being written.
  std::optional<StoreSnapshot> pending_;
  bool closed_ = false;
  base::JoinHandle thread_;  // empty until start; taken by the first close
};

}  // namespace palomerine::core::downloads
