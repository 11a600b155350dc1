// mpv_ipc.cpp: connecting to mpv's socket, requests and replies, the event
// reader.
#include "core/src/external/mpv_ipc.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "base/src/fd_wait.h"
#include "base/src/os_error.h"
#include "base/src/write_all.h"
#include "core/src/external/child_process.h"

namespace palomerine::core::external {
namespace {

// One attempt: the connected socket, or the system error number of the step
// that failed. A peer of another user counts as refused.
base::Result<base::UniqueFd, int> connect_once(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return base::unexpected(ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());
  base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return base::unexpected(errno);
  int result;
  do {
    result = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return base::unexpected(errno);
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return base::unexpected(errno);
  if (peer.uid != ::geteuid()) return base::unexpected(ECONNREFUSED);
  return socket;
}

// Waits until `fd` can be read, up to the earlier of the reply's deadline and
// the close's: Ready, TimedOut, or Failed with errno set. Until the player is
// closed the close's descriptor wakes the wait, so that the close's deadline
// then bounds it.
base::FdWait wait_readable(int fd, std::optional<IpcClock::time_point> reply_deadline, const SessionEnd* end) {
  for (;;) {
    std::optional<IpcClock::time_point> until = reply_deadline;
    const std::optional<IpcClock::time_point> closing = end ? end->deadline() : std::nullopt;
    if (closing && (!until || *closing < *until)) until = closing;
    const int wake = end && !closing ? end->wake_fd() : -1;
    const base::FdWait waited = base::wait_fd(fd, POLLIN, until, wake);
    if (waited != base::FdWait::Woken) return waited;
  }
}

}  // namespace

base::Result<base::UniqueFd, std::string> connect_mpv_ipc(ChildProcess& child, const std::string& socket_path,
                                                          const ConnectTimes& times) {
  for (;;) {
    if (child.has_exited()) {
      return base::unexpected("mpv closed before it was ready (" + exit_status_text(*child.status()) + ")");
    }
    if (times.end && times.end->deadline()) return base::unexpected(std::string("mpv was closed before it was ready"));
    base::Result<base::UniqueFd, int> socket = connect_once(socket_path);
    if (socket.has_value()) return std::move(socket).value();
    const int error = socket.error();
    if (error == ENAMETOOLONG || IpcClock::now() >= times.deadline) {
      return base::unexpected("mpv did not answer at " + socket_path + ": " + base::os_error_text(error));
    }
    std::this_thread::sleep_for(times.retry);
  }
}

MpvIpcConnection::MpvIpcConnection(base::UniqueFd socket)
    : reader_fd(std::move(socket)),
      reader(
          [this](char* buffer, std::size_t size) {
            // A reply that is late fails its request alone: the stream
            // reads on, and the late reply is skipped by its id.
            switch (wait_readable(reader_fd.get(), reply_deadline, end)) {
              case base::FdWait::Ready: break;
              case base::FdWait::TimedOut: return IpcRead::timed_out();
              case base::FdWait::Woken:
              case base::FdWait::Failed: return IpcRead::failed(errno);
            }
            return read_ipc_socket(reader_fd.get(), buffer, size);
          },
          kMaxIpcLineBytes) {}

base::Result<std::unique_ptr<MpvIpcConnection>, std::string> open_request_connection(base::UniqueFd socket) {
  // Kept apart from the standard streams, whatever the process did with them.
  base::UniqueFd writer(::fcntl(socket.get(), F_DUPFD_CLOEXEC, 3));
  if (!writer.valid()) return base::unexpected(base::os_error_text(errno));
  auto connection = std::make_unique<MpvIpcConnection>(std::move(socket));
  connection->writer = std::move(writer);
  return connection;
}

base::Result<base::JsonValue, std::string> send_mpv_command(MpvIpcConnection& connection, const IpcCommand& command) {
  const std::uint64_t id = ++connection.next_id;
  if (base::Failure failure = base::send_all(connection.writer.get(), request_line(command, id))) {
    return base::unexpected(std::move(*failure));
  }
  for (;;) {
    IpcLine line = connection.reader.next();
    switch (line.kind) {
      case IpcLine::Kind::End:
        return base::unexpected(std::string("mpv closed"));
      case IpcLine::Kind::TimedOut:
      case IpcLine::Kind::Failed:
        return base::unexpected(std::move(line.text));
      case IpcLine::Kind::TooLong:
        // Events are off on this connection: an over-long line is a reply,
        // this request's when it carries this id; any other is a late reply
        // to an earlier request (or names none), and is skipped.
        if (line.request_id == id) return base::unexpected(std::string("mpv reply too long"));
        break;
      case IpcLine::Kind::Line:
        if (auto reply = reply_to(line.text, id)) return std::move(*reply);
        break;
    }
  }
}

void read_ipc_lines(base::UniqueFd socket, ExternalSender sender, std::shared_ptr<IpcEventQueue> queue) {
  IpcLineReader reader(socket.get());
  for (;;) {
    IpcLine line = reader.next();
    if (line.kind == IpcLine::Kind::End || line.kind == IpcLine::Kind::Failed) break;
    if (line.kind != IpcLine::Kind::Line) continue;
    std::optional<base::JsonValue> object = event_object(line.text);
    if (!object) continue;
    std::optional<player::MpvEvent> event = read_ipc_event(std::move(*object));
    // Nothing acts on it: it need not take room.
    if (!event) continue;
    switch (queue->push(std::move(*event), line.text.size())) {
      case IpcEventQueue::Push::Closed: return;
      case IpcEventQueue::Push::First:
        if (!sender.send(ExternalRequest{ExternalRequest::Events{}})) return;
        break;
      case IpcEventQueue::Push::Queued: break;
    }
  }
  socket.reset();
  (void)sender.send(ExternalRequest{ExternalRequest::Closed{}});
}

}  // namespace palomerine::core::external
