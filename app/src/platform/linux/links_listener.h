// links_listener.h: the running copy's end of "links.sock". Start-up binds
// the socket and starts one unnamed thread that accepts later starts one at
// a time, reads each one's deep link and hands it to a sink (start-up posts
// it to the main thread). The thread touches nothing else and runs until the
// close path stops it.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <string>

#include "base/src/owned.h"
#include "base/src/result.h"
#include "base/src/thread.h"

namespace palomerine::app::platform {

// Twice the longest deep link: room for white space around one, and a
// bound on what a connection may cost.
constexpr std::size_t kMaxLinkConnectionBytes = 16'384;

// Called on the listener thread with each deep link received.
using LinkSink = std::function<void(std::string link)>;

// Removes a "links.sock" left in `data_dir` by a copy that ended or crashed,
// binds a new one with mode 0600 (only this user may connect) and listens.
// The error is the system's text.
base::Result<base::UniqueFd, std::string> bind_links_socket(const std::filesystem::path& data_dir);

// The running listener; empty when it could not start.
struct LinksListener {
  int socket = -1;  // the listening socket, owned by the thread
  std::filesystem::path socket_path;
  std::shared_ptr<std::atomic<bool>> stopping;
  base::JoinHandle thread;
};

// Binds the socket and starts the listener thread. A failure is logged
// ("links: could not listen: ") and the run goes on without later links.
LinksListener start_links_listener(const std::filesystem::path& data_dir, LinkSink sink);

// Wakes the thread out of its wait, waits for it at most `timeout` and
// removes the socket file: false when the thread has not ended by then.
bool stop_links_listener(LinksListener& listener, std::chrono::milliseconds timeout);

// One accepted connection: the deep link it carries, or none when the peer
// is another user, falls silent for 2 s, fails, sends more than
// kMaxLinkConnectionBytes, or sends anything that is not a deep link.
std::optional<std::string> read_link_connection(int connection);

// Whether a peer may hand links over: only this user's own processes, and
// none whose credentials cannot be read.
bool links_peer_allowed(std::optional<uid_t> peer_uid, uid_t own_uid);

}  // namespace palomerine::app::platform
