/*
 * Folds the embedded player's events and the page's item into one stored state and publishes a
 * fresh snapshot of it to two outputs. Events, items and presence requests all pass through one
 * wrapper that takes the mutex and catches exceptions, so an output must not call back into the
 * hub on the same thread. The free functions at the end forward to a single hub that lives as long
 * as the process.
 */
#include "core/src/now_playing/now_playing.h"

#include <exception>
#include <string>
#include <utility>
#include <variant>

#include "base/src/log.h"

namespace palomerine::core::now_playing {
namespace {

using bridge::Outbound;

constexpr std::string_view kPanicTarget = "panic";

// An exact comparison: an empty store differs from every value, so a first duration of 0 is still
// published.
bool same_duration(const std::optional<double>& stored, double value) {
  // A not-a-number duration never equals anything, itself included.
  return stored && *stored == value;
}

// An idle player shows as paused too, since playing needs both flags clear. Times lose their
// fraction: 1500.7 ms is stored as 1500700000 ns and sent as 1500.
bridge::Presence driven_presence(const MediaSnapshot& snapshot) {
  bridge::Presence presence;
  presence.title = snapshot.title;
  presence.subtitle = snapshot.subtitle;
  presence.imdb = snapshot.imdb;
  presence.position = media_time_whole_ms(snapshot.position);
  if (snapshot.duration) presence.duration = media_time_whole_ms(*snapshot.duration);
  presence.paused = !snapshot.playing;
  presence.browsing = false;
  return presence;
}

// The process's hub, made on first use.
NowPlayingHub& now_playing_hub() {
  // Never destroyed: player threads may still report while the process exits.
  static auto& hub = *new NowPlayingHub(NowPlayingOutputs{
      [](const MediaSnapshot* snapshot) {
        // The slot is read anew each time, so an updater set after the hub was made is still
        // found. The pointer stays valid if the slot is emptied during the call.
        if (const MprisUpdater* updater = mpris_updater()) (*updater)(snapshot);
      },
      [](discord::PresenceMessage message) { discord::presence_channel_send(std::move(message)); },
  });
  return hub;
}

}  // namespace

MediaSnapshot media_snapshot(const NowPlayingState& state) {
  const bridge::Item& item = *state.item;
  MediaSnapshot snapshot;
  snapshot.title = item.title;
  snapshot.subtitle = item.subtitle;
  snapshot.imdb = item.imdb;
  snapshot.artwork = item.artwork;
  snapshot.previous = item.previous;
  snapshot.next = item.next;
  snapshot.discord = item.discord;
  snapshot.position = media_time_from_ms(state.position_ms);
  // Zero, negative and not-a-number durations fail this test and leave the field empty.
  if (state.duration_ms && *state.duration_ms > 0) snapshot.duration = media_time_from_ms(*state.duration_ms);
  snapshot.playing = !state.paused && !state.idle;
  return snapshot;
}

NowPlayingHub::NowPlayingHub(NowPlayingOutputs outputs) : outputs_(std::move(outputs)) {}

// The catch blocks run with the lock still held, so `broken_` is written under it. What `change`
// altered before it threw is not rolled back; later calls return at once instead of working on
// that state.
template <class F>
void NowPlayingHub::locked(F&& change) {
  std::lock_guard held(mutex_);
  if (broken_) return;
  try {
    change();
  } catch (const std::exception& e) {
    broken_ = true;
    LOG_ERROR(kPanicTarget, std::string("now-playing hub: ") + e.what());
  } catch (...) {
    broken_ = true;
    LOG_ERROR(kPanicTarget, "now-playing hub: unknown failure");
  }
}

// Call only from inside locked(). `presence_on` makes Clear go out once, when the item stops
// driving the presence: an item with `discord` set sends Update, its removal sends Clear, and
// later publications without one send nothing there.
void NowPlayingHub::publish() {
  std::optional<MediaSnapshot> snapshot;
  if (state_.item) snapshot = media_snapshot(state_);
  if (outputs_.mpris) outputs_.mpris(snapshot ? &*snapshot : nullptr);
  if (snapshot && snapshot->discord) {
    state_.presence_on = true;
    if (outputs_.presence) outputs_.presence(discord::PresenceMessage::Update{driven_presence(*snapshot)});
  } else if (state_.presence_on) {
    state_.presence_on = false;
    if (outputs_.presence) outputs_.presence(discord::PresenceMessage::Clear{});
  }
}

void NowPlayingHub::observe_event(const Outbound& event) {
  locked([&] {
    if (const auto* delta = std::get_if<Outbound::PlayerState>(&event.value)) {
      if (delta->external) return;
      // One publication per stored change, each seeing the state of its
      // moment: the one for `paused` still sees the old `idle`.
      if (delta->paused) {
        state_.paused = *delta->paused;
        publish();
      }
      if (delta->idle) {
        state_.idle = *delta->idle;
        publish();
      }
      // Unlike the two flags above, which publish even when the value repeats, a duration
      // publishes only when it differs.
      if (delta->duration_ms && !same_duration(state_.duration_ms, *delta->duration_ms)) {
        state_.duration_ms = *delta->duration_ms;
        publish();
      }
      if (delta->position_ms) {
        state_.position_ms = *delta->position_ms;
        // Plain positions are not published: the consumers extrapolate.
        // After a restart (a seek) the new position must reach them.
        if (state_.restart_pending) {
          state_.restart_pending = false;
          publish();
        }
      }
    } else if (const auto* player_event = std::get_if<Outbound::PlayerEvent>(&event.value)) {
      if (player_event->external || player_event->name != "restart") return;
      // This publication still carries the old position. With 60000 ms stored, a restart publishes
      // 60 s, and a following report of 5000 publishes 5 s and ends the wait.
      state_.restart_pending = true;
      publish();
    }
  });
}

void NowPlayingHub::set_item(std::optional<bridge::Item> item) {
  locked([&] {
    if (item == state_.item) return;
    // Only the item is replaced; position, duration and the flags carry over into this
    // publication.
    state_.item = std::move(item);
    publish();
  });
}

void NowPlayingHub::set_presence(std::optional<bridge::Presence> presence) {
  locked([&] {
    // A dropped request is not stored or replayed later. One that passes leaves `presence_on`
    // alone, so a publication without a driving item does not clear it.
    if (state_.presence_on || !outputs_.presence) return;
    if (presence) {
      outputs_.presence(discord::PresenceMessage::Update{std::move(*presence)});
    } else {
      outputs_.presence(discord::PresenceMessage::Clear{});
    }
  });
}

void now_playing_observe_event(const Outbound& event) { now_playing_hub().observe_event(event); }
void set_now_playing(std::optional<bridge::Item> item) { now_playing_hub().set_item(std::move(item)); }
void set_presence(std::optional<bridge::Presence> presence) { now_playing_hub().set_presence(std::move(presence)); }

}  // namespace palomerine::core::now_playing
