/*
 * Finds the chat client's local socket, connects to it and carries frames over it under a time
 * limit. Environment folders become a list of bases, the bases a list of candidate paths, and each
 * path is checked, connected and put through a handshake until one succeeds. Frame layout is left
 * to the presence_frame functions, which are given callbacks that read or write exact byte counts.
 * A deadline is fixed once for each frame and shared by every wait within it. Descriptors have
 * owners throughout, so an attempt that is given up closes its socket by itself.
 */
#include "core/src/discord/presence_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/src/fd_wait.h"
#include "base/src/json_writer.h"
#include "base/src/os_error.h"
#include "base/src/path_text.h"
#include "core/src/discord/presence_config.h"

namespace palomerine::core::discord {
namespace {

namespace fs = std::filesystem;

using Deadline = base::FdClock::time_point;

// Waits for the socket up to the frame's deadline; the failure when it does
// not come.
base::Failure wait_ready(int fd, short events, Deadline deadline) {
  switch (base::wait_fd(fd, events, deadline)) {
    case base::FdWait::Ready: return std::nullopt;
    // Gives a time-out the same kind of text as a failed system call, so that callers need no
    // separate case.
    case base::FdWait::TimedOut: return base::os_error_text(ETIMEDOUT);
    case base::FdWait::Woken:
    case base::FdWait::Failed: break;
  }
  return base::os_error_text(errno);
}

// Fills the whole span or fails; bytes that arrived before a failure are not reported. An empty
// span succeeds without touching the socket.
base::Failure read_exact(int fd, std::span<std::uint8_t> out, Deadline deadline) {
  std::size_t done = 0;
  while (done < out.size()) {
    if (auto failure = wait_ready(fd, POLLIN, deadline)) return failure;
    // Readiness is only a hint, and a blocking read could outlast the deadline. With MSG_DONTWAIT
    // a false wake gives EAGAIN, and the loop waits again under the same deadline.
    const ssize_t n = ::recv(fd, out.data() + done, out.size() - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return "unexpected end of file";
    } else if (errno != EINTR && errno != EAGAIN) {
      return base::os_error_text(errno);
    }
  }
  return std::nullopt;
}

base::Failure write_all(int fd, std::span<const std::uint8_t> bytes, Deadline deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (auto failure = wait_ready(fd, POLLOUT, deadline)) return failure;
    // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) {
      // The socket may take only part of the bytes, so the next round goes on from where this one
      // stopped.
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR && errno != EAGAIN) {
      return base::os_error_text(errno);
    }
  }
  return std::nullopt;
}

// Bounds connecting: a listener whose queue is full makes connect wait.
void set_connect_timeout(int fd, std::chrono::milliseconds timeout) {
  // 1500 ms becomes 1 second and 500000 microseconds. A time-out of zero would switch the limit
  // off, since the system reads a zero timeval as no limit. Frame writes are not affected, as they
  // use MSG_DONTWAIT.
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

using base::path_text;

// Missing and Foreign candidates are passed over in silence, Failed ones are recorded with a text,
// and only Connected hands over a descriptor.
enum class Attempt { Missing, Foreign, Failed, Connected };

// Connects to the socket at `path` itself, never to what a link there names:
// the search visits folders that every user may write, and a link planted
// there could lead to any socket of ours. A file or listener of another user
// is foreign.
Attempt connect_socket(const fs::path& path, std::chrono::milliseconds timeout, base::UniqueFd& out,
                       std::string& error) {
  // O_PATH gives a handle on the file without opening it for use, which a socket file would
  // refuse. Together with O_NOFOLLOW it yields a link itself, which then fails the socket test
  // below.
  base::UniqueFd file(::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ENOENT) return Attempt::Missing;
    error = base::os_error_text(errno);
    return Attempt::Failed;
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) {
    error = base::os_error_text(errno);
    return Attempt::Failed;
  }
  // The owner is tested before the file type, so another user's file of any kind is skipped and
  // leaves no entry among the failures.
  if (info.st_uid != ::geteuid()) return Attempt::Foreign;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) {
    error = "path too long for a socket address";
    return Attempt::Failed;
  }
  if (!S_ISSOCK(info.st_mode)) {
    error = "not a socket";
    return Attempt::Failed;
  }
  // Through the descriptor: the socket checked above is the one reached, even
  // if the name is replaced meanwhile.
  const std::string through = "/proc/self/fd/" + std::to_string(file.get());
  // The text is 14 characters and a descriptor number, so it fits, and the zeroed address supplies
  // its end. The file descriptor must stay open until connect returns, because the address names
  // it.
  std::memcpy(address.sun_path, through.c_str(), through.size());
  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = base::os_error_text(errno);
    return Attempt::Failed;
  }
  // Must come before connect, which is the call it limits.
  set_connect_timeout(fd.get(), timeout);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Other errors are kept as failures, such as the refused connection that a socket file gives
    // once its listener is gone.
    if (errno == ENOENT) return Attempt::Missing;
    error = base::os_error_text(errno);
    return Attempt::Failed;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  // Owning the file does not prove who listens on it, so the peer's user is checked as well. If
  // the system cannot tell, the peer counts as foreign.
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    return Attempt::Foreign;
  }
  out = std::move(fd);
  return Attempt::Connected;
}

std::string handshake_json() {
  std::string out;
  base::JsonWriter w(out);
  w.begin_object();
  w.key("client_id");
  w.string(kPresenceClientId);
  w.key("v");
  w.integer(1);
  w.end_object();
  return out;
}

}  // namespace

PresenceConnection::PresenceConnection(base::UniqueFd fd, fs::path path, std::chrono::milliseconds timeout)
    : fd_(std::move(fd)), path_(std::move(path)), timeout_(timeout) {}

base::Failure PresenceConnection::write_frame(PresenceOpcode opcode, std::string_view payload) {
  const int fd = fd_.get();
  // Fixed before the first byte and captured by value, so however many pieces the frame is written
  // in, they share one time limit.
  const Deadline deadline = base::FdClock::now() + timeout_;
  return write_presence_frame(
      [fd, deadline](std::span<const std::uint8_t> bytes) { return write_all(fd, bytes, deadline); }, opcode, payload);
}

base::Result<base::JsonValue, std::string> PresenceConnection::read_reply() {
  const int fd = fd_.get();
  // One deadline for the whole frame: a peer that sends a byte now and then
  // must not stretch the read byte by byte.
  const Deadline deadline = base::FdClock::now() + timeout_;
  return read_presence_reply([fd, deadline](std::span<std::uint8_t> out) { return read_exact(fd, out, deadline); });
}

std::vector<fs::path> presence_socket_bases(const EnvLookup& env) {
  std::vector<fs::path> bases;
  // Kept apart from the result, so that folders are compared by their parts but returned in the
  // spelling they came in. With TMPDIR set to "/tmp/", that form is kept and the final "/tmp" is
  // dropped. Links and ".." are not resolved, so such a folder may be searched twice.
  std::vector<std::vector<fs::path>> seen;  // the parts of each base taken
  auto add = [&](const fs::path& base) {
    if (!base.is_absolute()) return;
    // Part by part, so that "/tmp/", "/tmp/." and "/tmp" are one folder.
    std::vector<fs::path> parts;
    for (const auto& part : base) {
      if (!part.empty() && part != ".") parts.push_back(part);
    }
    if (std::find(seen.begin(), seen.end(), parts) != seen.end()) return;
    seen.push_back(std::move(parts));
    bases.push_back(base);
  };
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    if (auto value = env(name)) add(fs::path(*value));
  }
  // Added last, so the folders named by the environment are tried first.
  add("/tmp");
  return bases;
}

// Only builds names; whether anything exists at them is found out when connecting. The order
// matters, because the first candidate that answers is the one used.
std::vector<fs::path> presence_socket_candidates(const std::vector<fs::path>& bases) {
  std::vector<fs::path> folders;
  for (const auto& base : bases) {
    folders.push_back(base);
    folders.push_back(base / "snap.discord");
    folders.push_back(base / "snap.discord-canary");
    for (const char* id : kPresenceFlatpakIds) {
      folders.push_back(base / "app" / id);
      folders.push_back(base / ".flatpak" / id / "xdg-run");
    }
  }
  std::vector<fs::path> candidates;
  // Eleven folders for each base and ten names for each folder: two bases give 220 candidates.
  candidates.reserve(folders.size() * 10);
  for (const auto& folder : folders) {
    for (char digit = '0'; digit <= '9'; ++digit) candidates.push_back(folder / (std::string("discord-ipc-") + digit));
  }
  return candidates;
}

// One candidate can take up to three time-outs, for connecting, writing and reading, which is 15
// seconds with the default of 5000 ms.
PresenceSearch connect_presence_socket(const std::vector<fs::path>& candidates, std::chrono::milliseconds timeout) {
  static const std::string kHandshake = handshake_json();
  PresenceSearch search;
  for (const auto& path : candidates) {
    base::UniqueFd fd;
    std::string error;
    const Attempt attempt = connect_socket(path, timeout, fd, error);
    if (attempt == Attempt::Missing || attempt == Attempt::Foreign) continue;
    if (attempt == Attempt::Failed) {
      search.failures.push_back(path_text(path) + ": " + error);
      continue;
    }
    PresenceConnection connection(std::move(fd), path, timeout);
    base::Failure failure = connection.write_frame(PresenceOpcode::Handshake, kHandshake);
    if (!failure) {
      // Reading the reply here also takes it out of the stream, so that the first activity request
      // does not get it as its answer. Its content is not looked at.
      auto reply = connection.read_reply();
      if (!reply.has_value()) failure = reply.error();
    }
    if (failure) {
      search.failures.push_back(path_text(path) + ": handshake: " + *failure);
      // Leaving the round destroys the connection and so closes its socket before the next
      // candidate is tried.
      continue;
    }
    // Failures of earlier candidates stay in the result, so a filled list does not mean that the
    // search failed.
    search.connection = std::move(connection);
    return search;
  }
  // No connection and no failures means that every candidate was missing or foreign.
  return search;
}

}  // namespace palomerine::core::discord
