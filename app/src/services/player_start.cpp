/*
 * Makes the player on its own thread and delivers it on the main loop. The thread stores the
 * result in a shared Handover and queues an idle callback, which passes it to the receiver.
 * Deleting the PlayerStart cancels a delivery still pending, waits for the thread and frees an
 * untaken result.
 */
#include "app/src/services/player_start.h"

#include <glib.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "app/src/logging/log_targets.h"
#include "base/src/log.h"
#include "base/src/main_thread.h"
#include "base/src/thread.h"
#include "core/src/embedded/player.h"

namespace palomerine::app::services {
namespace {

// What the thread and the main thread share. `cancelled` is set, and `made`
// taken, on the main thread only; the thread fills `made` once.
struct Handover {
  std::mutex mutex;
  bool cancelled = false;
  std::unique_ptr<PlayerMade> made;
  std::function<void(PlayerMade)> on_made;
};

gboolean hand_over(gpointer data) {
  Handover& handover = **static_cast<std::shared_ptr<Handover>*>(data);
  std::unique_lock lock(handover.mutex);
  if (handover.cancelled || !handover.made) return G_SOURCE_REMOVE;
  std::unique_ptr<PlayerMade> made = std::move(handover.made);
  // Released before the receiver runs: it may delete the PlayerStart, whose deleter locks this
  // same mutex.
  lock.unlock();
  handover.on_made(std::move(*made));
  return G_SOURCE_REMOVE;
}

void post_hand_over(std::shared_ptr<Handover> handover) {
  // The queued callback owns a share of the Handover, so it can still read `cancelled` after the
  // PlayerStart is gone.
  g_idle_add_full(G_PRIORITY_DEFAULT, hand_over, new std::shared_ptr<Handover>(std::move(handover)),
                  [](gpointer data) { delete static_cast<std::shared_ptr<Handover>*>(data); });
}

void make_and_post(const MakePlayer& make, const std::shared_ptr<Handover>& handover) {
  // The slow making happens before the lock is taken, so the mutex is held only for the move.
  auto made = std::make_unique<PlayerMade>(make());
  {
    const std::lock_guard lock(handover->mutex);
    handover->made = std::move(made);
  }
  post_hand_over(handover);
}

}  // namespace

struct PlayerStart {
  std::shared_ptr<Handover> handover;
  base::JoinHandle thread;
};

void PlayerStartDelete::operator()(PlayerStart* start) const {
  {
    const std::lock_guard lock(start->handover->mutex);
    start->handover->cancelled = true;
  }
  // Joined with the mutex free, since the thread needs it to store its result. Afterwards nothing
  // else writes `made`, so the reset needs no lock.
  start->thread.join();
  // The player's own threads end here, on the main thread, as in the close path.
  start->handover->made.reset();
  delete start;
}

PlayerStartPtr begin_player_start(MakePlayer make, std::function<void(PlayerMade)> made) {
  base::assert_main_thread();
  PlayerStartPtr start(new PlayerStart);
  start->handover.reset(new Handover);
  start->handover->on_made = std::move(made);
  // `make` is copied, not moved, because the fallback below still needs it.
  auto thread = base::spawn_thread("player-start", [make, handover = start->handover] { make_and_post(make, handover); });
  if (thread.has_value()) {
    start->thread = std::move(thread).value();
  } else {
    LOG_WARN(kShellLogTarget, "the player starts on the main thread: " + thread.error());
    // Blocks until the player is made, yet delivery still goes through the idle queue.
    make_and_post(make, start->handover);
  }
  return start;
}

}  // namespace palomerine::app::services
