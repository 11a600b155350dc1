/*
 * Builds the callbacks that carry player events first to an observer, then to the page. The
 * embedded player's sink also runs each event through a state machine that decides on keep-awake,
 * redraw and delivery.
 */
#include "app/src/services/event_sinks.h"

#include <memory>
#include <mutex>
#include <utility>

#include "app/src/shell/main_task.h"
#include "app/src/shell/keep_awake.h"
#include "core/src/bridge/player_sink_rule.h"

namespace palomerine::app::services {
namespace {

using core::bridge::Outbound;

struct PlayerSink {
  std::mutex lock;  // guards `state` only
  core::bridge::PlayerSinkState state;
  EventObserver observe;
  std::function<void()> queue_redraw;
};

}  // namespace

core::bridge::EventSink make_player_sink(EventObserver observe, std::function<void()> queue_redraw) {
  auto sink = std::make_shared<PlayerSink>();
  sink->observe = std::move(observe);
  sink->queue_redraw = std::move(queue_redraw);
  // Copies of the returned function share one PlayerSink, and so one lock and one state.
  return [sink](Outbound event) {
    core::bridge::PlayerSinkStep step;
    {
      std::lock_guard<std::mutex> held(sink->lock);
      step = core::bridge::player_sink_step(sink->state, event);
      // Posted under the lock, so two threads cannot post their changes in
      // the opposite order to the one they computed them in.
      if (step.keep_awake) shell::post_keep_awake(*step.keep_awake);
    }
    // A withheld event has already updated the state and any keep-awake change by now, but it
    // skips the redraw as well.
    if (!step.deliver) return;
    // Runs outside the lock, so an observer that calls this sink again does not deadlock.
    if (sink->observe) sink->observe(event);
    if (step.redraw && sink->queue_redraw) sink->queue_redraw();
    shell::post_event(std::move(event));
  };
}

core::bridge::EventSink make_external_sink(EventObserver observe) {
  return [observe = std::move(observe)](Outbound event) {
    if (observe) observe(event);
    shell::post_event(std::move(event));
  };
}

void post_media_key(core::bridge::MediaKey key) { shell::post_event(Outbound::MediaKey{std::move(key)}); }

}  // namespace palomerine::app::services
