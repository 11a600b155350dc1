#include "app/src/platform/linux/links_listener.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>
#include <utility>

#include "app/src/logging/log_targets.h"
#include "app/src/platform/linux/deep_link.h"
#include "app/src/platform/linux/os_error.h"
#include "app/src/platform/linux/single_instance.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "base/src/utf8.h"

namespace palomerine::app::platform {
namespace {

// A client that connects and stays silent holds up the next one for at most this long.
constexpr timeval kReceiveTimeout = {2, 0};

// After a failed accept other than an interrupt (out of descriptors, say),
// the same failure would come straight back: a pause keeps the loop from
// spinning until it clears.
constexpr auto kAcceptRetryPause = std::chrono::milliseconds(100);

std::optional<uid_t> peer_uid(int connection) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

// Until the end of the stream; none on any read error, the time-out included,
// and when the stream goes on past the cap: its first bytes may hold a link
// cut short, which must not pass for the whole.
std::optional<std::string> read_capped(int connection) {
  std::string bytes(kMaxLinkConnectionBytes + 1, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::recv(connection, bytes.data() + got, bytes.size() - got, 0);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  if (got > kMaxLinkConnectionBytes) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

// The listener thread's body: accepts one connection after another on the
// listening `socket` and sends each deep link read to `sink`, until
// `stopping` is set (when given) and the socket is shut down.
void run_links_listener(base::UniqueFd socket, LinkSink sink, const std::atomic<bool>* stopping) {
  for (;;) {
    base::UniqueFd connection(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (stopping && stopping->load()) return;
    if (!connection.valid()) {
      if (errno != EINTR) std::this_thread::sleep_for(kAcceptRetryPause);
      continue;
    }
    if (std::optional<std::string> link = read_link_connection(connection.get())) sink(std::move(*link));
  }
}

}  // namespace

bool links_peer_allowed(std::optional<uid_t> peer_uid, uid_t own_uid) { return peer_uid && *peer_uid == own_uid; }

base::Result<base::UniqueFd, std::string> bind_links_socket(const std::filesystem::path& data_dir) {
  const auto address = links_socket_address(data_dir);
  if (!address.has_value()) return base::unexpected(os_error_text(address.error()));
  ::unlink(address.value().sun_path);
  base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return base::unexpected(os_error_text(errno));
  // The socket file takes this mode (less the umask) when it is bound, so it
  // never exists with a wider one. The peer check stays the real guard.
  ::fchmod(socket.get(), 0600);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0 ||
      ::listen(socket.get(), -1) != 0) {
    return base::unexpected(os_error_text(errno));
  }
  return socket;
}

LinksListener start_links_listener(const std::filesystem::path& data_dir, LinkSink sink) {
  LinksListener listener;
  auto bound = bind_links_socket(data_dir);
  if (!bound.has_value()) {
    LOG_WARN(kPlatformLogTarget, "links: could not listen: " + bound.error());
    return listener;
  }
  const int socket_fd = bound.value().get();
  auto stopping = std::make_shared<std::atomic<bool>>(false);
  auto thread = base::spawn_thread("", [socket = std::move(bound).value(), sink = std::move(sink), stopping]() mutable {
    run_links_listener(std::move(socket), std::move(sink), stopping.get());
  });
  if (!thread.has_value()) {
    LOG_WARN(kPlatformLogTarget, "links: could not listen: " + thread.error());
    return listener;
  }
  listener.socket = socket_fd;
  listener.socket_path = data_dir / kLinksSocketName;
  listener.stopping = std::move(stopping);
  listener.thread = std::move(thread).value();
  return listener;
}

bool stop_links_listener(LinksListener& listener, std::chrono::milliseconds timeout) {
  if (!listener.thread.joinable()) return true;
  listener.stopping->store(true);
  // The socket stays open until the thread ends (it owns it), so the number
  // cannot name another file meanwhile; shutting it down ends the accept.
  ::shutdown(listener.socket, SHUT_RDWR);
  const bool ended = listener.thread.join_for(timeout);
  ::unlink(listener.socket_path.c_str());
  return ended;
}

std::optional<std::string> read_link_connection(int connection) {
  // The socket's mode already keeps other users out; this holds even where
  // the mode could not be set or the folder was opened up.
  if (!links_peer_allowed(peer_uid(connection), ::geteuid())) return std::nullopt;
  ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &kReceiveTimeout, sizeof kReceiveTimeout);
  std::optional<std::string> bytes = read_capped(connection);
  if (!bytes || !base::is_valid_utf8(*bytes)) return std::nullopt;
  return parse_deep_link(*bytes);
}

}  // namespace palomerine::app::platform
