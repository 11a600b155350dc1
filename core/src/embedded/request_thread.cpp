// request_thread.cpp: running the queued requests.
#include "core/src/embedded/request_thread.h"

#include <variant>

#include "base/src/log.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/player/watched_rows.h"

namespace palomerine::core::embedded {
namespace {

// One run overload exists for each kind of request. A failure becomes an event for the page and
// the thread goes on with the next request.
void run(const RequestThreadStart& start, const PlayerRequest::Command& request) {
  if (base::Failure failure = mpv::mpv_run_command(*start.api, request.args)) {
    bridge::send_to_sink(start.sink, player::report_command_failure(player::kPlayerLogTarget, request.args, *failure));
  }
}

void run(const RequestThreadStart& start, const PlayerRequest::Load& request) {
  if (base::Failure failure = mpv::mpv_run_loadfile(*start.api, request.url, request.flag, request.options)) {
    // The loadfile call takes the address, flag and options apart; load_args puts them together as
    // an argument list only for the report.
    bridge::send_to_sink(start.sink, player::report_command_failure(player::kPlayerLogTarget, player::load_args(request), *failure));
  }
}

void run(const RequestThreadStart& start, const PlayerRequest::Set& request) {
  // The handlers ask in the current libmpv's names; an older one may call the
  // property otherwise or have no such thing.
  std::optional<mpv::MpvAssignment> assignment = mpv::compat_property(start.api->compat(), request.name, request.value);
  // A property this libmpv lacks is no failure: it leaves a debug line and the page gets no
  // "error" event.
  if (!assignment) {
    LOG_DEBUG(player::kPlayerLogTarget,
              "mpv set " + request.name + "=" + request.value + ": not in this libmpv, skipped");
    return;
  }
  if (base::Failure failure = mpv::mpv_set_property(*start.api, assignment->name, assignment->value)) {
    // The report carries the request as it was queued, so the page sees the name and value it was
    // asked for, even where libmpv was given others.
    bridge::send_to_sink(start.sink, player::report_set_failure(player::kPlayerLogTarget, request, *failure));
  }
}

void run(const RequestThreadStart& start, const PlayerRequest::Sync&) {
  // run_sync is given two callbacks: one reads a watched row from libmpv in the row's own kind,
  // the other turns a value into a page event. Both run on this thread, inside this call, so
  // capturing by reference is sound.
  player::run_sync(
      [&](const player::WatchedProperty& row) { return mpv::mpv_get_property(*start.api, row.name, row.kind); },
      [&](std::string_view name, const base::JsonValue& value) {
        // Calling an empty std::function would throw.
        if (!start.translate) return;
        if (std::optional<bridge::Outbound> event = start.translate(name, value)) bridge::send_to_sink(start.sink, std::move(*event));
      });
}

void run(const RequestThreadStart& start, const PlayerRequest::AudioDevices&) {
  std::optional<base::JsonValue> devices =
      mpv::mpv_get_property(*start.api, "audio-device-list", mpv::PropertyKind::Json);
  // A failed read still sends an event, with a default JSON value in place of the list, so the
  // request does not go unanswered.
  bridge::send_to_sink(start.sink, bridge::Outbound::AudioDevices{std::move(devices).value_or(base::JsonValue{})});
}

}  // namespace

void run_mpv_requests(RequestThreadStart start) {
  // recv waits while the queue is empty and gives nothing once the channel is closed and drained,
  // which is the only way out of the loop.
  while (std::optional<PlayerRequest> request = start.receiver.recv()) {
    // The overload is chosen by the type the variant holds; a new kind of request without a
    // matching run does not compile.
    std::visit([&](const auto& job) { run(start, job); }, request->value);
  }
}

}  // namespace palomerine::core::embedded
