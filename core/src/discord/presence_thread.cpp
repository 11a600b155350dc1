/*
 * Runs the loop that carries presence messages to the chat client and its state to the page.
 * Messages come in through the channel; an Update or a Clear waits in the loop's one pending slot
 * until the gate time, then goes out over a connection that is searched for only when needed. Each
 * outcome moves the gate and passes through one report function, which drops repeats unless
 * forced. The loop has no lock: after the start one thread owns it, and other threads reach it
 * only through the channel's sender.
 */
#include "core/src/discord/presence_thread.h"

#include <cstdlib>
#include <utility>
#include <variant>

#include "base/src/enum_names.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "base/src/path_text.h"

namespace palomerine::core::discord {
namespace {

constexpr std::string_view kTarget = "palomerine_desktop_core::discord";

using Kind = PresenceStatus::Kind;

// The "state" of the "discord-status" event.
constexpr auto kStatusWords = base::enum_rows<Kind>({{Kind::Connected, "connected"},
                                                    {Kind::NotFound, "not-found"},
                                                    {Kind::Failed, "failed"},
                                                    {Kind::Refused, "refused"}});

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// Connected logs nothing here because connect() already logs the socket when its path is new.
void log_status(const PresenceStatus& status) {
  switch (status.kind) {
    case Kind::NotFound: LOG_INFO(kTarget, "no running Discord found"); break;
    case Kind::Failed: LOG_INFO(kTarget, "could not connect: " + status.text); break;
    case Kind::Refused: LOG_WARN(kTarget, "Discord refused the presence: " + status.text); break;
    case Kind::Connected: break;
  }
}

// Null for a Clear, which send takes as the request to show no activity.
const bridge::Presence* presence_of(const PresenceMessage& message) {
  const auto* update = std::get_if<PresenceMessage::Update>(&message.value);
  return update ? &update->presence : nullptr;
}

std::string_view presence_status_word(Kind kind) { return base::EnumNames<kStatusWords>::name(kind); }

}  // namespace

// The gate starts at the present, so the first message is due at once. io_ is declared before
// gate_ and is therefore filled before its clock is called.
PresenceLoop::PresenceLoop(PresenceIo io) : io_(std::move(io)), gate_(io_.now()) {}

std::optional<PresenceInstant> PresenceLoop::deadline() const {
  if (!pending_) return std::nullopt;
  return gate_;
}

void PresenceLoop::on_message(PresenceMessage message) {
  // Replacing the pending message leaves the gate alone. After a send at second 0, updates at
  // seconds 1, 2 and 3 leave only the last, sent at second 4.
  if (!std::holds_alternative<PresenceMessage::Check>(message.value)) {
    pending_ = std::move(message);  // the newest replaces what was not sent yet
    return;
  }
  if (!connection_) {
    // A Check that finds the client ends any retry wait, so a pending message goes out now instead
    // of up to 30 seconds later. A failed one leaves the gate as it was.
    if (connect(true)) gate_ = io_.now();
  } else if (last_status_) {
    // With a connection held, a Check is answered from memory, without touching the socket.
    report(*last_status_, true);
  }
}

void PresenceLoop::on_deadline() {
  if (!pending_) return;
  PresenceMessage message = std::move(*pending_);
  // Moving the message out does not empty the optional; without the reset, deadline() would still
  // see something pending.
  pending_.reset();
  if (!connection_) {
    // Nothing is shown without a connection, so there is nothing to clear.
    if (std::holds_alternative<PresenceMessage::Clear>(message.value)) return;
    if (!connect(false)) {
      pending_ = std::move(message);
      gate_ = io_.now() + kPresenceRetry;
      return;
    }
  }
  send_pending(std::move(message));
}

void PresenceLoop::on_close() {
  if (!connection_) return;
  // Whatever was pending goes unsent; a failure changes nothing now.
  pending_.reset();
  (void)io_.send(*connection_, nullptr);
  connection_.reset();
}

// Needs a connection. On an I/O failure the message goes back to pending_ for the next retry; a
// refused one is dropped, since sending it again would bring no new content.
void PresenceLoop::send_pending(PresenceMessage message) {
  SendOutcome outcome = io_.send(*connection_, presence_of(message));
  if (outcome.kind == SendOutcome::Kind::Io) {
    // One reconnection at once: the client may have restarted.
    LOG_DEBUG(kTarget, outcome.text);
    connection_.reset();
    if (connect(false)) outcome = io_.send(*connection_, presence_of(message));
    if (!connection_ || outcome.kind == SendOutcome::Kind::Io) {
      // Only a second failed send is reported here; when the reconnection failed, connect() has
      // already reported why.
      if (connection_) report({Kind::Failed, outcome.text}, false);
      connection_.reset();
      pending_ = std::move(message);
      gate_ = io_.now() + kPresenceRetry;
      return;
    }
  }
  if (outcome.kind == SendOutcome::Kind::Refused) {
    report({Kind::Refused, outcome.text}, false);
  } else {
    report({Kind::Connected, {}}, false);
  }
  gate_ = io_.now() + kPresenceSendGap;
}

// On true, connection_ is set. An unforced success is not reported here: send_pending reports once
// the client has answered, so a lasting refusal does not flicker to connected on each
// reconnection.
bool PresenceLoop::connect(bool force) {
  PresenceSearch search = io_.search();
  if (search.connection) {
    const auto& path = search.connection->path();
    if (last_socket_ != path) {
      LOG_INFO(kTarget, "connected to " + base::path_text(path));
      last_socket_ = path;
    }
    if (force) report({Kind::Connected, {}}, true);
    connection_ = std::move(search.connection);
    return true;
  }
  if (search.failures.empty()) {
    report({Kind::NotFound, {}}, force);
  } else {
    report({Kind::Failed, join(search.failures, "; ")}, force);
  }
  return false;
}

void PresenceLoop::report(PresenceStatus status, bool force) {
  // An empty last_status_ differs from any status, so the first one counts as a change. The text
  // counts too: Failed with a new reason is reported again.
  const bool changed = last_status_ != status;
  if (!changed && !force) return;
  if (changed) log_status(status);
  bridge::Outbound::DiscordStatus event;
  event.state = std::string(presence_status_word(status.kind));
  if (status.kind == Kind::Failed || status.kind == Kind::Refused) event.message = status.text;
  bridge::send_to_sink(io_.sink, std::move(event));
  last_status_ = std::move(status);
}

void run_presence_thread(base::Receiver<PresenceMessage> inbox, PresenceIo io) {
  // Copied before io is moved into the loop, which would leave io.now unusable.
  auto now = io.now;
  PresenceLoop loop(std::move(io));
  while (true) {
    const auto deadline = loop.deadline();
    if (!deadline) {
      auto message = inbox.recv();
      if (!message) return loop.on_close();
      loop.on_message(std::move(*message));
      continue;
    }
    // A new message ends the wait early; the next round works out the remaining time from the
    // unchanged gate.
    auto message = inbox.recv_timeout(*deadline - now());
    if (message.has_value()) {
      loop.on_message(std::move(message.value()));
    } else if (message.error() == base::RecvTimeoutError::Disconnected) {
      return loop.on_close();
    } else {
      loop.on_deadline();
    }
  }
}

PresenceIo system_presence_io(bridge::EventSink sink) {
  PresenceIo io;
  io.now = [] { return std::chrono::steady_clock::now(); };
  io.search = [] {
    // The environment is read again on each search. A variable that is set but empty gives an
    // empty string, not none.
    const EnvLookup env = [](const char* name) -> std::optional<std::string> {
      const char* value = std::getenv(name);
      if (!value) return std::nullopt;
      return std::string(value);
    };
    return connect_presence_socket(presence_socket_candidates(presence_socket_bases(env)));
  };
  io.send = send_presence_activity;
  io.sink = std::move(sink);
  return io;
}

base::Result<base::JoinHandle, std::string> start_presence_thread(bridge::EventSink sink) {
  auto [sender, inbox] = base::make_channel<PresenceMessage>();
  auto thread = base::spawn_thread("discord", [inbox = std::move(inbox), io = system_presence_io(std::move(sink))]() mutable {
    run_presence_thread(std::move(inbox), std::move(io));
  });
  if (!thread.has_value()) return base::unexpected(std::move(thread).error());
  // The slot is filled only once the thread exists, so no message is queued for a thread that
  // failed to start.
  set_presence_sender(std::move(sender));
  return std::move(thread).value();
}

bool stop_presence_thread(base::JoinHandle& thread, std::chrono::milliseconds timeout) {
  (void)take_presence_sender();
  // The wait covers a search or send already under way as well as the final clearing.
  return thread.join_for(timeout);
}

}  // namespace palomerine::core::discord
