// event_thread.cpp: the wait-and-dispatch loop of "mpv-events".
#include "core/src/player/event_thread.h"

#include <utility>

namespace palomerine::core::player {
namespace {

// With nothing held back for the page, one wait per second is enough: every
// change wakes the thread itself, and `mpv_wakeup` cuts a wait short.
constexpr double kIdleWaitSeconds = 1.0;

// The thread's state for one run: its start state and, as the handling of
// events grows, its private records.
struct EventLoop {
  EventThreadStart start;
};

// Work at the start of each cycle, before the wait (pending settings).
void begin_cycle(EventLoop&) {}

// How long the next wait may last.
double wait_seconds(const EventLoop&) { return kIdleWaitSeconds; }

// One event of a handled kind other than shutdown, time-outs and wakeups
// included: where the page's events and the work that follows the playing
// file are made.
void handle_event(EventLoop&, const mpv_event&) {}

// Work at the end of each cycle, after the event.
void end_cycle(EventLoop&) {}

// The next event of a handled kind; kinds that are skipped are passed over
// without waiting again, so one cycle handles one event or none.
const mpv_event* next_event(const mpv::MpvApi& api, double timeout) {
  const mpv_event* event = api.fn().wait_event(api.handle(), timeout);
  while (event && !is_handled_event(event->event_id)) event = api.fn().wait_event(api.handle(), 0.0);
  return event;
}

void run_mpv_events(EventLoop& loop) {
  const std::atomic<bool>& stop = *loop.start.stop;
  if (stop.load()) return;
  for (;;) {
    begin_cycle(loop);
    const mpv_event* event = next_event(*loop.start.api, wait_seconds(loop));
    if (event && event->event_id == MPV_EVENT_SHUTDOWN) return;
    if (event) handle_event(loop, *event);
    end_cycle(loop);
    if (stop.load()) return;
  }
}

}  // namespace

bool is_handled_event(int event_id) {
  switch (event_id) {
    case MPV_EVENT_NONE:
    case MPV_EVENT_SHUTDOWN:
    case MPV_EVENT_LOG_MESSAGE:
    case MPV_EVENT_START_FILE:
    case MPV_EVENT_END_FILE:
    case MPV_EVENT_FILE_LOADED:
    case MPV_EVENT_SEEK:
    case MPV_EVENT_PLAYBACK_RESTART:
    case MPV_EVENT_PROPERTY_CHANGE:
      return true;
    default:
      return false;
  }
}

void run_mpv_events_thread(EventThreadStart start) {
  EventLoop loop{std::move(start)};
  run_mpv_events(loop);
}

}  // namespace palomerine::core::player
