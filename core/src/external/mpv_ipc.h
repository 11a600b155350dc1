// mpv_ipc.h: the two connections to an external mpv's IPC socket. The
// request connection carries one request at a time and waits for its reply
// ("external-mpv"); the event connection is read line by line by
// "external-mpv-events", which hands every event on over the channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/src/json_value.h"
#include "base/src/owned.h"
#include "base/src/result.h"
#include "core/src/external/external_request.h"
#include "core/src/external/ipc_event_queue.h"
#include "core/src/external/ipc_line_reader.h"
#include "core/src/external/ipc_protocol.h"
#include "core/src/external/session_end.h"

namespace palomerine::core::external {

class ChildProcess;

using IpcClock = std::chrono::steady_clock;

// How long connecting may take, and how often it is tried; a close of the
// player ends the trying.
struct ConnectTimes {
  IpcClock::time_point deadline;
  std::chrono::milliseconds retry{100};
  const SessionEnd* end = nullptr;
};

// A connected socket, or: "mpv closed before it was ready (<exit status>)"
// once the child has ended; "mpv was closed before it was ready" once the
// player was closed; "mpv did not answer at <path>: <error>" at the
// deadline (at once for a path too long for a socket address, which no retry
// mends). A socket whose other end belongs to another user is no answer: the
// socket folder is private, so only our mpv should be there.
base::Result<base::UniqueFd, std::string> connect_mpv_ipc(ChildProcess& child, const std::string& socket_path,
                                                          const ConnectTimes& times);

// The request connection. Not movable: the reader reads through it.
struct MpvIpcConnection {
  explicit MpvIpcConnection(base::UniqueFd socket);
  MpvIpcConnection(const MpvIpcConnection&) = delete;
  MpvIpcConnection& operator=(const MpvIpcConnection&) = delete;

  std::uint64_t next_id = 0;  // the last request id used
  base::UniqueFd reader_fd;
  base::UniqueFd writer;      // a close-on-exec duplicate of the socket
  // While set, a reply that has not come by then fails its request alone,
  // with the system's time-out text; should it come later, the next request
  // skips it by its id. The start-up sets it, the running player does not. A
  // close's deadline bounds every wait in the same way.
  std::optional<IpcClock::time_point> reply_deadline;
  const SessionEnd* end = nullptr;
  IpcLineReader reader;
};

// The connection over `socket`; the duplicate's system error text when the
// writer cannot be made.
base::Result<std::unique_ptr<MpvIpcConnection>, std::string> open_request_connection(base::UniqueFd socket);

// Sends `command` with the next request id and waits for its reply: the value
// under "data", mpv's error text, "no answer", "mpv closed" at the end of the
// stream, "mpv reply too long" when its reply is past the line limit, or a
// system error text (a time-out's among them). Lines answering other
// requests, late and over-long ones included, are skipped.
base::Result<base::JsonValue, std::string> send_mpv_command(MpvIpcConnection& connection, const IpcCommand& command);

// Body of "external-mpv-events": queues every event of `socket` that the
// player acts on, telling the channel when the queue was empty, until the
// stream ends or fails; then closes the socket and sends Closed. When the
// queue or the channel is closed it stops at once, without Closed.
void read_ipc_lines(base::UniqueFd socket, ExternalSender sender, std::shared_ptr<IpcEventQueue> queue);

}  // namespace palomerine::core::external
