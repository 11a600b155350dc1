// presence_thread.h: the thread "discord", which alone talks to the chat
// client. It takes `PresenceMessage`s from its channel, keeps only the newest
// unsent one, sends at most one every 4 seconds (the first at once), retries
// 30 seconds after a failure with a fresh search for the client, and reports
// each change of the connection state to the page as "discord-status".
//
// `PresenceLoop` is the thread's state and rules with the clock and the
// outside calls passed in, so that they run without a thread or real time;
// the thread body only waits on the channel until the loop's deadline.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/channel.h"
#include "base/src/result.h"
#include "base/src/thread.h"
#include "core/src/bridge/event_sink.h"
#include "core/src/discord/presence_activity.h"
#include "core/src/discord/presence_channel.h"
#include "core/src/discord/presence_connection.h"

namespace palomerine::core::discord {

struct PresenceStatus {
  enum class Kind { Connected, NotFound, Failed, Refused };
  Kind kind = Kind::NotFound;
  std::string text;  // Failed: the failures; Refused: the client's text

  bool operator==(const PresenceStatus&) const = default;
};

using PresenceInstant = std::chrono::steady_clock::time_point;

// Between sends, so that the client's rate limit is never reached.
constexpr std::chrono::seconds kPresenceSendGap{4};
// After a failure: the client may start later or come back.
constexpr std::chrono::seconds kPresenceRetry{30};

struct PresenceIo {
  std::function<PresenceInstant()> now;
  std::function<PresenceSearch()> search;  // find the client and shake hands
  std::function<SendOutcome(PresenceConnection&, const bridge::Presence*)> send;
  bridge::EventSink sink;  // the "discord-status" events
};

class PresenceLoop {
 public:
  explicit PresenceLoop(PresenceIo io);

  // Until when the thread may wait for a message; none: without limit.
  std::optional<PresenceInstant> deadline() const;
  void on_message(PresenceMessage message);
  // The deadline came with a message pending: send it, or keep it for later.
  void on_deadline();
  // The thread ends: an activity the client shows is cleared, so that it
  // does not outlive the program.
  void on_close();

 private:
  bool connect(bool force);
  void report(PresenceStatus status, bool force);
  void send_pending(PresenceMessage message);

  PresenceIo io_;
  std::optional<PresenceMessage> pending_;  // an Update or a Clear
  PresenceInstant gate_;                    // earliest time of the next send
  std::optional<PresenceConnection> connection_;
  std::optional<PresenceStatus> last_status_;
  std::optional<std::filesystem::path> last_socket_;
};

// The thread body: runs until every sender of the channel is gone, then
// closes the loop.
void run_presence_thread(base::Receiver<PresenceMessage> inbox, PresenceIo io);

// The outside calls of the real thread: the system clock, the search of the
// environment's folders, the activity request.
PresenceIo system_presence_io(bridge::EventSink sink);

// Main thread, at start-up: makes the channel, starts "discord" and fills
// the sender slot. The thread's handle, for stop_presence_thread; the error
// is why the thread could not start.
base::Result<base::JoinHandle, std::string> start_presence_thread(bridge::EventSink sink);

// Main thread, at the close: empties the sender slot, so the thread clears
// the activity and ends, and waits for it at most `timeout`: false when it
// has not ended by then.
bool stop_presence_thread(base::JoinHandle& thread, std::chrono::milliseconds timeout);

}  // namespace palomerine::core::discord
