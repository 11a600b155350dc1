// event_thread.cpp: the wait-and-dispatch loop of "mpv-events".
#include "core/src/embedded/event_thread.h"

#include <chrono>
#include <utility>

#include "core/src/embedded/event_loop.h"
#include "core/src/player/event_handlers.h"

namespace palomerine::core::embedded {
namespace {

// Work at the start of each cycle, before the wait: where settings the page
// changed meanwhile reach libmpv.
void begin_cycle(EventLoop& loop) {
  take_pending_sound(loop);
  upscale_cycle_start(loop);
}

// The throttle's wait (property_throttle.h); besides an event, `mpv_wakeup`
// cuts it short.
double wait_seconds(const EventLoop& loop) {
  return std::chrono::duration<double>(player::loop_wait(loop.throttle)).count();
}

struct Dispatch {
  EventLoop& loop;
  void operator()(const EmbeddedMpvEvent::None&) const {}
  void operator()(const EmbeddedMpvEvent::Shutdown&) const {}
  void operator()(const EmbeddedMpvEvent::Seek&) const {}
  void operator()(const EmbeddedMpvEvent::LogMessage& message) const {
    const mpv::MpvLogOutcome outcome = mpv::forward_mpv_log(loop.log_repeats, loop.failure_cause, message.prefix,
                                                            message.level, message.text, mpv::LogClock::now());
    if (outcome.passthrough_refused) sound_output_refused_ac3(loop);
  }
  void operator()(player::MpvEvent& event) const { handle_embedded_mpv_event(loop, std::move(event)); }
};

// Work at the end of each cycle, after the event: values the throttle held
// back whose time has come, the frame drops while the shader runs, and the
// followed subtitle lines when their reading is due.
void end_cycle(EventLoop& loop) {
  player::send_throttled(loop, player::ThrottleClock::now());
  upscale_cycle_end(loop);
  read_secondary_lines(loop);
}

// The next event of a handled kind; kinds that are skipped are passed over
// without waiting again, so one cycle handles one event or none.
const mpv_event* next_event(const mpv::MpvApi& api, double timeout) {
  const mpv_event* event = api.fn().wait_event(api.handle(), timeout);
  while (event && !is_handled_event(raw_enum(event->event_id))) event = api.fn().wait_event(api.handle(), 0.0);
  return event;
}

// An event read ahead, else the next one from libmpv.
std::optional<EmbeddedMpvEvent> take_event(EventLoop& loop) {
  if (!loop.ahead.empty()) {
    EmbeddedMpvEvent event = std::move(loop.ahead.front());
    loop.ahead.pop_front();
    return event;
  }
  const mpv::MpvApi& api = *loop.start.api;
  const mpv_event* raw = next_event(api, wait_seconds(loop));
  if (!raw) return std::nullopt;
  return read_mpv_event(*raw, api.fn().error_string);
}

void run_mpv_events(EventLoop& loop) {
  const std::atomic<bool>& stop = *loop.start.stop;
  if (stop.load()) return;
  for (;;) {
    begin_cycle(loop);
    std::optional<EmbeddedMpvEvent> event = take_event(loop);
    if (event && std::holds_alternative<EmbeddedMpvEvent::Shutdown>(event->value)) return;
    if (event) std::visit(Dispatch{loop}, event->value);
    end_cycle(loop);
    if (stop.load()) return;
  }
}

}  // namespace

void collect_pending_log(EventLoop& loop) {
  const mpv::MpvApi& api = *loop.start.api;
  // A stream that fails in a loop keeps writing; the file's end must not wait for it.
  for (std::size_t reads = 0; reads < kMaxPendingReads && loop.ahead.size() < kMaxEventsAhead; ++reads) {
    const mpv_event* raw = api.fn().wait_event(api.handle(), 0.0);
    if (!raw || raw_enum(raw->event_id) == MPV_EVENT_NONE) return;
    std::optional<EmbeddedMpvEvent> event = read_mpv_event(*raw, api.fn().error_string);
    if (!event) continue;
    if (const auto* message = std::get_if<EmbeddedMpvEvent::LogMessage>(&event->value)) {
      Dispatch{loop}(*message);
      continue;
    }
    // After its shutdown libmpv has nothing more to say, and says so again on every call.
    const bool shutdown = std::holds_alternative<EmbeddedMpvEvent::Shutdown>(event->value);
    loop.ahead.push_back(std::move(*event));
    if (shutdown) return;
  }
}

void run_mpv_events_thread(EventThreadStart start) {
  EventLoop loop;
  loop.upscale = upscale::make_upscale_state(start.shader_path, start.created);
  loop.start = std::move(start);
  run_mpv_events(loop);
}

}  // namespace palomerine::core::embedded
