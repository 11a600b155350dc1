// update_manager.h: the operations the update checker asks of the installer:
// open a manager for an installation and a feed, check the feed of a
// channel, download the offered package, apply it by starting the updater.
// A manager is used by one thread at a time; every call may block on the
// network up to the HTTP client's time-outs.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "app/src/installer/installation.h"
#include "base/src/result.h"

namespace palomerine::base {
struct HttpClient;
}

namespace palomerine::app::installer {

struct UpdateOptions {
  std::string channel_name;  // "linux-x64", "linux-x64-nightly"
  // Delta packages are not made; kept so the checker states what it asks.
  int max_deltas = 0;
  bool allow_downgrade = false;
};

// Where the installation is, how the updater is started, trust roots and
// time limits for the feed: the running program's own by default.
struct UpdateHost {
  std::optional<std::filesystem::path> installation_root;  // none: beside the running program
  std::optional<std::filesystem::path> updater_program;    // none: the running program
  std::optional<std::string> trusted_pem;                   // none: the system's roots
  // A feed file is small: its whole exchange is bounded. A package may take
  // as long as the link needs; only a wait without any byte ends it.
  std::chrono::nanoseconds feed_timeout = std::chrono::seconds(30);
  std::chrono::nanoseconds stall_timeout = std::chrono::seconds(30);
};

struct UpdateManager;
using UpdateManagerPtr = std::shared_ptr<UpdateManager>;

// The release the feed offers, and the channel it came from.
struct UpdateInfo {
  Release target;
  std::string channel_name;
};
struct NoRelease {};  // the feed lists nothing
struct NoUpdate {};   // nothing to move to
using CheckResult = std::variant<NoRelease, NoUpdate, UpdateInfo>;

// Nothing when `url` may serve feeds and packages: https, or http to a
// loopback IP address or "localhost", as the HTTP client reads the address;
// an address that the client and the URL standard read differently (a "\"
// before an "@") is refused whatever either says. Otherwise the reason.
base::Failure check_feed_url(std::string_view url);

// Locates the installation and makes the HTTP clients. The feed address must
// pass check_feed_url, and so must every address a request of the manager
// goes to, redirects included: packages from it are run. Plain http hops
// never go through a proxy; https ones take the environment's.
base::Result<UpdateManagerPtr, std::string> open_update_manager(const std::string& feed_address, UpdateOptions options,
                                                          const UpdateHost& host);

// The newest release of the channel's feed, offered when it is newer than the
// installed version, or (with a downgrade allowed) merely another version.
base::Result<CheckResult, std::string> check_for_updates(UpdateManager& manager);

// Downloads and checks the package into the packages folder and records it as
// waiting for the next start.
base::Failure download_update(UpdateManager& manager, const UpdateInfo& update);

// Forgets a downloaded update that will not be applied, so that the next
// start does not apply it either.
void discard_update(UpdateManager& manager, const UpdateInfo& update);

// Checks the package once more and starts the updater, which waits for this
// process to end. Errors: the check's text, or "updater: " + the system's.
base::Failure apply_update_and_restart(UpdateManager& manager, const UpdateInfo& update);

}  // namespace palomerine::app::installer
