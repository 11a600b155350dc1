// download_store_writer.h: `StoreWriter`, which writes the manager's lists
// to `downloads.json` on the thread "downloads-store", so that the manager
// never waits for the disk. A write of a big list takes long (the whole
// file, flushed to the disk); lists handed over meanwhile replace one
// another, and only the newest is written next, so a burst of changes costs
// one or two writes however many changes it holds. A list that cannot be
// written (a full disk, which the downloads themselves may cause) is kept
// and tried again every kStoreRetryAfter, or at once when a newer list
// comes, until a write succeeds; the first failure of such a run is logged
// and told to the page. The close writes the newest list and waits for that
// write, so no temporary store is left behind. Saves come from the
// manager's thread; the close from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>

#include "base/src/result.h"
#include "base/src/thread.h"
#include "core/src/bridge/event_sink.h"
#include "core/src/downloads/download_store.h"

namespace palomerine::core::downloads {

// A few seconds: space freed comes back into the store soon, and a failing
// disk is not kept busy.
constexpr std::chrono::milliseconds kStoreRetryAfter{2000};

class StoreWriter {
 public:
  // Until `start`, each list is written at once on the thread that saves it.
  // A run of failed writes sends one "error" event to `events` (when it is
  // set) and logs one warning; a write that succeeds ends the run.
  explicit StoreWriter(std::filesystem::path store_path, bridge::EventSink events = {},
                       std::chrono::milliseconds retry_after = kStoreRetryAfter);
  ~StoreWriter();  // closes
  StoreWriter(const StoreWriter&) = delete;
  StoreWriter& operator=(const StoreWriter&) = delete;

  // Starts the thread; the failure is the system's text.
  base::Failure start();
  // Hands the list to the thread, or writes it at once without one. Dropped
  // after the close.
  void save(StoreSnapshot snapshot);
  // Writes the newest list handed over that is not written yet (a list
  // waiting for its retry too, at once), waits for that one write and ends
  // the thread. Lists saved later are dropped. Safe to call twice.
  void close();

 private:
  void run();  // the thread's body
  // Writes `list`; false when it failed, which is reported when it begins a run.
  bool write(const StoreSnapshot& list);

  const std::filesystem::path path_;
  const bridge::EventSink events_;
  const std::chrono::milliseconds retry_after_;
  std::mutex mutex_;
  std::condition_variable changed_;  // a list came, or the close
  // Guarded by `mutex_`. One slot, not a channel: however fast lists come,
  // at most one waits beside the one being written or retried.
  std::optional<StoreSnapshot> pending_;
  bool closed_ = false;
  base::JoinHandle thread_;  // empty until start; taken by the first close
  // The last write failed. Used by the one thread that writes: the saving
  // thread before the start, then "downloads-store".
  bool failing_ = false;
};

}  // namespace palomerine::core::downloads
