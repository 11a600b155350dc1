// services.h: `Services`, the handles of the services that live beside the
// window for the whole run. Start-up (app/src/main) fills them in its fixed
// order (services_start.h) and shares the record with the dispatcher and the
// shell's delegate; the close path stops them in the reverse order
// (stop_services). Each handle
// is shared by reference counting; a null handle means that the service does
// not run: the dispatcher then answers the page that it is not available, or
// drops the request as the player's rows do. Main thread only.
//
// The media controls and the chat-client presence are reached through
// process-wide cells of their own, and the licence list is read afresh on
// each request, so the dispatcher needs no handle of theirs; what their
// threads and bus name need to stop is kept in `running` all the same.
#pragma once

#include <memory>

namespace palomerine::core::embedded {
class Player;
}
namespace palomerine::core::external {
struct ExternalPlayers;
}
namespace palomerine::core::downloads {
struct DownloadsHandle;
}
namespace palomerine::app::updates {
struct UpdatesHandle;
}

namespace palomerine::app::services {

// The slot of the embedded player: filled at start-up, emptied once by the
// close path and never refilled. Requests that find it empty are dropped.
using PlayerSlot = std::unique_ptr<core::embedded::Player>;

// What only the start and the stop reach: how each started service stops
// (service_table.h).
struct RunningServices;

struct Services {
  std::shared_ptr<PlayerSlot> player;  // never null once start-up has made the player
  std::shared_ptr<core::external::ExternalPlayers> external_players;
  // The downloads channel and the snapshot of finished files.
  std::shared_ptr<const core::downloads::DownloadsHandle> downloads;
  // The sender of update requests; null while updates are off.
  std::shared_ptr<const updates::UpdatesHandle> updates;
  std::shared_ptr<RunningServices> running;  // null before the start and after the stop
};

}  // namespace palomerine::app::services
