// player_start.h: the embedded player is made on a thread of its own and
// handed to the main thread once it is made. Making it loads libmpv and every
// library libmpv needs, the longest single step of the start-up; meanwhile
// the main loop draws the window's first frames and serves the web process,
// which cannot start the page's load without it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/src/platform/linux/app_paths.h"
#include "app/src/services/services.h"
#include "base/src/result.h"

namespace palomerine::app::services {

// The player, or the message the program ends with when there is none.
using PlayerMade = base::Result<PlayerSlot, std::string>;
using MakePlayer = std::function<PlayerMade()>;

struct PlayerStart;
struct PlayerStartDelete {
  void operator()(PlayerStart* start) const;
};
// Releasing the start waits for its thread. A player made but not yet handed
// over is then released unused, and `made` never runs.
using PlayerStartPtr = std::unique_ptr<PlayerStart, PlayerStartDelete>;

// Runs `make` on a new thread; `made` then runs once on the main thread (from
// the default main context) with what it gave. When no thread can start,
// `make` runs here and `made` is still called from the main context. Main
// thread only.
PlayerStartPtr begin_player_start(MakePlayer make, std::function<void(PlayerMade)> made);

}  // namespace palomerine::app::services
