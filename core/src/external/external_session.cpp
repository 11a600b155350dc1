// external_session.cpp: the "external-mpv" thread.
#include "core/src/external/external_session.h"

#include <unistd.h>

#include <limits>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/src/json_encode.h"
#include "base/src/log.h"
#include "base/src/thread.h"
#include "base/src/write_all.h"
#include "core/src/bridge/inbound.h"
#include "core/src/external/external_log.h"
#include "core/src/external/ipc_protocol.h"
#include "core/src/external/mpv_ipc.h"
#include "core/src/external/session_events.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/player/event_handlers.h"
#include "core/src/player/player_command.h"
#include "core/src/player/stats_overlay.h"
#include "core/src/player/watched_rows.h"

namespace palomerine::core::external {
namespace {

using std::chrono::milliseconds;

// How often the end checks whether mpv has exited while it still serves
// requests (see wait_for_exit).
constexpr milliseconds kExitPoll{100};
// An overlay request refused here reaches the page as the dispatcher
// reports the refusals it decides itself: after the request's tag.
constexpr std::string_view kStatsOverlayTag = base::kJsonRowsOf<bridge::Inbound::PlayerStatsOverlay>.tag.value;

struct SessionRun {
  ExternalMpvSession& session;
  std::unique_ptr<MpvIpcConnection> connection{};
  // mpv's events, as the reader thread queues them.
  std::shared_ptr<IpcEventQueue> incoming = std::make_shared<IpcEventQueue>();
  // The way to the page: mpv's events, through the handlers both players
  // share, with this run's throttle; the failures of the page's requests;
  // the end of the run.
  SessionEvents to_page{session.sink};
  // mpv's client API version, (major << 16) | minor, as it answered
  // "get_version" in the set-up; 0 when it did not say (mpv_compat.h).
  std::uint32_t client_api = 0;
  // The statistics page this session turned on last: none in a fresh mpv.
  std::optional<std::string> stats_page{};
};

bool close_passed(const SessionRun& run) { return run.session.end && run.session.end->passed(); }

std::chrono::milliseconds wait_within(const SessionRun& run, milliseconds wait) {
  return run.session.end ? run.session.end->within(wait) : wait;
}

void handle(SessionRun& run, ExternalRequest::Command& request) {
  auto reply = send_mpv_command(*run.connection, IpcCommand{request.args});
  if (reply.has_value()) return;
  // mpv may close its side before it answers "quit": that is the quit done.
  if (request.args.size() == 1 && request.args[0] == "quit" && reply.error() == "mpv closed") return;
  run.to_page.send(player::report_command_failure(kExternalMpvLogTarget, request.args, reply.error()));
}

void handle(SessionRun& run, ExternalRequest::Load& request) {
  auto reply = send_mpv_command(*run.connection, IpcCommand{request});
  if (!reply.has_value()) {
    run.to_page.send(player::report_command_failure(kExternalMpvLogTarget, player::load_args(request), reply.error()));
  }
}

void handle(SessionRun& run, ExternalRequest::Set& request) {
  auto reply = send_mpv_command(*run.connection,
                                IpcCommand{std::vector<std::string>{"set_property_string", request.name, request.value}});
  if (!reply.has_value()) run.to_page.send(player::report_set_failure(kExternalMpvLogTarget, request, reply.error()));
}

// Requests wait in the channel until the set-up is over, so even one sent
// while mpv connects is decided by what this mpv said of itself.
void handle(SessionRun& run, ExternalRequest::StatsOverlay& request) {
  const bool page_toggles = mpv::offers_stats_page_toggles(run.client_api);
  auto commands = player::stats_overlay_step(run.stats_page, request.page, page_toggles);
  if (!commands.has_value()) {
    run.to_page.send(player::report_request_failure(kExternalMpvLogTarget, kStatsOverlayTag, commands.error()));
    return;
  }
  for (std::vector<std::string>& args : commands.value()) {
    ExternalRequest::Command command{std::move(args)};
    handle(run, command);
  }
}

void handle(SessionRun& run, ExternalRequest::Sync&) {
  player::run_sync(
      [&](const player::WatchedProperty& row) -> std::optional<base::JsonValue> {
        const char* verb = row.kind == mpv::PropertyKind::String ? "get_property_string" : "get_property";
        auto reply = send_mpv_command(*run.connection, IpcCommand{std::vector<std::string>{verb, std::string(row.name)}});
        if (!reply.has_value()) return std::nullopt;
        return std::move(reply).value();
      },
      [&](std::string_view name, const base::JsonValue& value) { player::send_property(run.to_page, name, value); });
}

void handle(SessionRun& run, ExternalRequest::Events&) {
  for (player::MpvEvent& event : run.incoming->take_all()) {
    player::handle_mpv_event(run.to_page, std::move(event), player::ThrottleClock::now());
  }
}

// The reader queued its last events before it sent this.
void handle(SessionRun& run, ExternalRequest::Closed&) {
  ExternalRequest::Events last;
  handle(run, last);
}

void request_loop(SessionRun& run) {
  // Past the close's deadline mpv is no longer waited for.
  while (!close_passed(run)) {
    // The throttle's wait (property_throttle.h).
    auto request = run.session.receiver.recv_timeout(wait_within(run, player::loop_wait(run.to_page.property_throttle())));
    if (request.has_value()) {
      std::visit([&](auto& r) { handle(run, r); }, request.value().value);
      if (std::holds_alternative<ExternalRequest::Closed>(request.value().value)) return;
    } else if (request.error() == base::RecvTimeoutError::Disconnected) {
      return;
    }
    player::send_throttled(run.to_page, player::ThrottleClock::now());
  }
}

// Waits for mpv to end. mpv closes its connections as it exits, so this is
// usually at once; but when only the event connection broke, or the reader
// could not start, mpv runs on, and the requests still reach it here: the
// page's "quit" (a close or a reload) then ends it instead of leaving a
// player nothing controls. Events are no longer read. Past the close's
// deadline mpv is ended: SIGTERM, then SIGKILL.
std::string wait_for_exit(SessionRun& run) {
  ChildProcess& child = run.session.child;
  bool requests_open = true;
  while (!child.has_exited() && !close_passed(run)) {
    if (!requests_open) {
      // Nothing more can arrive: only the close's deadline ends the wait.
      const auto deadline = run.session.end ? run.session.end->deadline() : std::nullopt;
      if (!deadline) break;
      child.wait_until(*deadline);
      continue;
    }
    auto request = run.session.receiver.recv_timeout(wait_within(run, kExitPoll));
    if (request.has_value()) {
      auto& value = request.value().value;
      // Only the page's commands: the event stream has ended.
      if (!std::holds_alternative<ExternalRequest::Events>(value) && !std::holds_alternative<ExternalRequest::Closed>(value)) {
        std::visit([&](auto& r) { handle(run, r); }, value);
      }
    } else if (request.error() == base::RecvTimeoutError::Disconnected) {
      requests_open = false;
    }
  }
  if (!child.has_exited() && close_passed(run)) {
    child.terminate();
    if (!child.wait_until(SessionEnd::Clock::now() + run.session.times.term_wait)) child.kill();
  }
  auto status = child.wait();
  return status.has_value() ? exit_status_text(status.value()) : status.error();
}

void end_run(SessionRun& run) {
  // A reader still waiting for room ends.
  run.incoming->close();
  const std::string status = wait_for_exit(run);
  LOG_INFO(kExternalMpvLogTarget, "external mpv exited status=" + status);
  run.to_page.send(bridge::Outbound::ExternalEnded{std::nullopt});
  run.connection.reset();
  run.session.child.close_descriptors();
}

void fail_startup(SessionRun& run, std::string text) {
  ExternalMpvSession& session = run.session;
  LOG_WARN(kExternalMpvLogTarget, "external mpv: " + text);
  if (!session.child.has_exited()) session.child.kill();
  (void)session.child.wait();
  run.to_page.send(bridge::Outbound::ExternalEnded{std::move(text)});
  session.sender = ExternalSender{};
  session.child.close_descriptors();
}

// A client API version as mpv answers "get_version"; 0 for anything else.
std::uint32_t client_api_number(const base::JsonValue& data) {
  const std::uint64_t* number = std::get_if<std::uint64_t>(&data.value);
  return number && *number <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(*number) : 0;
}

// Steps up to the request loop; the failure text of the first that fails.
base::Result<base::UniqueFd, std::string> start_up(SessionRun& run) {
  ExternalMpvSession& session = run.session;
  const auto deadline = IpcClock::now() + session.times.startup_wait;
  const ConnectTimes times{deadline, session.times.connect_retry, session.end.get()};
  auto events = connect_mpv_ipc(session.child, session.socket_path, times);
  if (!events.has_value()) return base::unexpected(std::move(events).error());
  auto requests = connect_mpv_ipc(session.child, session.socket_path, times);
  if (!requests.has_value()) return base::unexpected(std::move(requests).error());

  for (const player::WatchedProperty& row : player::watched_by_both()) {
    const bool as_string = row.kind == mpv::PropertyKind::String;
    if (base::Failure failure = base::send_all(events.value().get(), subscription_line(row.id, row.name, as_string))) {
      return base::unexpected("mpv stopped answering: " + *failure);
    }
  }
  auto connection = open_request_connection(std::move(requests).value());
  if (!connection.has_value()) return base::unexpected(std::move(connection).error());
  run.connection = std::move(connection).value();
  run.connection->end = session.end.get();

  // A socket that accepts but never answers must not hold the thread for
  // ever: the set-up replies share the connecting deadline. Only the first
  // is needed; the version asks that time out fail alone.
  run.connection->reply_deadline = deadline;
  auto disabled = send_mpv_command(*run.connection, IpcCommand{std::vector<std::string>{"disable_event", "all"}});
  if (!disabled.has_value()) return base::unexpected(std::move(disabled).error());
  auto version = send_mpv_command(*run.connection, IpcCommand{std::vector<std::string>{"get_property", "mpv-version"}});
  if (version.has_value()) {
    LOG_INFO(kExternalMpvLogTarget, "external mpv connected version=" + base::json_text(version.value()));
  }
  // The same number libmpv gives, so that both players decide what this mpv
  // offers by the same rule. No usable answer by the deadline leaves it
  // unknown, and the run goes on: a late answer is skipped by its id.
  auto client_api = send_mpv_command(*run.connection, IpcCommand{std::vector<std::string>{"get_version"}});
  if (client_api.has_value()) run.client_api = client_api_number(client_api.value());
  run.connection->reply_deadline.reset();
  return std::move(events).value();
}

// The session, up to mpv's exit (external_mpv_thread_main).
void run_external_mpv_session(ExternalMpvSession& session) {
  SessionRun run{session};
  auto events = start_up(run);
  if (!events.has_value()) {
    run.connection.reset();
    fail_startup(run, std::move(events).error());
    return;
  }
  auto reader = base::spawn_thread("external-mpv-events", [socket = std::move(events).value(),
                                                           sender = std::move(session.sender), queue = run.incoming]() mutable {
    read_ipc_lines(std::move(socket), std::move(sender), std::move(queue));
  });
  // Without a reader no event would ever end the loop.
  if (reader.has_value()) request_loop(run);
  end_run(run);
}

}  // namespace

void external_mpv_thread_main(ExternalMpvSession session) {
  run_external_mpv_session(session);
  if (session.running) session.running->store(false);
  remove_player_socket(session.socket_path, session.socket_folder);
}

}  // namespace palomerine::core::external
