// external_session.h: one run of an external mpv after it was started: the
// thread "external-mpv", which connects to mpv's IPC socket, subscribes to the
// player's properties, runs the page's requests one at a time, turns mpv's
// events into the page's events (marked external) and reports the end; and
// its reader "external-mpv-events". Both threads are detached; they share
// only the channel, and the `running` flag is the only datum the main thread
// reads.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "core/src/bridge/event_sink.h"
#include "core/src/external/child_process.h"
#include "core/src/external/external_request.h"
#include "core/src/external/session_end.h"
#include "core/src/external/socket_path.h"

namespace palomerine::core::external {

// How long mpv has to open its socket and answer the first request, and how
// often connecting is tried meanwhile. After a close, how long mpv has to
// quit by itself, and then to end on SIGTERM before it is killed.
struct SessionTimes {
  std::chrono::milliseconds startup_wait{10'000};
  std::chrono::milliseconds connect_retry{100};
  std::chrono::milliseconds quit_wait{2'000};
  std::chrono::milliseconds term_wait{2'000};
};

// Everything "external-mpv" owns.
struct ExternalMpvSession {
  ExternalSender sender;      // moved to the event reader when it starts
  ExternalReceiver receiver;  // the thread's inbox
  ChildProcess child;
  std::string socket_path;    // given to mpv with --input-ipc-server
  SocketFolder socket_folder;  // where the socket is; removed at the end when made for it
  bridge::EventSink sink;     // where every event of the run goes
  // True while the thread lives; read by the player's handle.
  std::shared_ptr<std::atomic<bool>> running;
  std::shared_ptr<SessionEnd> end;  // the close, requested by the handle
  SessionTimes times;
};

// Body of "external-mpv": connects, sets up (events off; mpv's version logged
// and its client API learnt, which decides the overlay requests; a version
// ask that gets no usable answer by the start-up's deadline fails alone),
// serves requests until mpv's event stream ends, waits for mpv to exit and
// reports "external-ended" (error null). A failed start-up kills mpv, reaps
// it and reports "external-ended" with the failure text. Once the player is
// closed and mpv has not quit by the close's deadline, every wait on mpv
// ends, and so does mpv: SIGTERM, then SIGKILL when it is still there after
// `times.term_wait`. Then it clears `running` and deletes the socket file
// (and its folder when it was made for this player).
void external_mpv_thread_main(ExternalMpvSession session);

}  // namespace palomerine::core::external
