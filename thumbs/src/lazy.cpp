/*
 * Moves one handle through its states under state_mutex_. The first request leaves Idle for
 * Opening, or for Queued when no slot is free, and what the opening thread brings back becomes
 * Opened, Failed, Refused or Done. Until a session exists, requests leave only a position behind,
 * which finish_opening then asks of the new session. close raises its flags before it waits for
 * the mutex, and the opening thread checks them under the mutex before it installs a session.
 */
#include "thumbs/src/lazy.h"

#include <utility>
#include <variant>

#include "base/src/log.h"
#include "base/src/overloaded.h"
#include "base/src/thread.h"
#include "thumbs/src/thumbs_log.h"

namespace palomerine::thumbs {

std::shared_ptr<LazyThumbs> LazyThumbs::create(std::string url, ThumbsConfig config,
                                               std::unique_ptr<ThumbListener> listener, LazyHooks hooks) {
  return std::shared_ptr<LazyThumbs>(
      new LazyThumbs(std::move(url), std::move(config), std::move(listener), std::move(hooks)));
}

LazyThumbs::LazyThumbs(std::string url, ThumbsConfig config, std::unique_ptr<ThumbListener> listener,
                       LazyHooks hooks)
    : url_(std::move(url)), listener_(std::move(listener)), hooks_(std::move(hooks)), state_(Idle{std::move(config)}) {
  // The configuration has already been moved into Idle, so the flag goes in through state_. It
  // travels with the configuration through Queued, the opening thread and Failed, so one store in
  // close reaches every attempt.
  std::get<Idle>(state_).config.source.cancel = cancel_;
}

LazyThumbs::~LazyThumbs() {
  cancel_->store(true);
  // The fetch workers hold their own references to the session, so dropping this one would not end
  // them.
  if (auto* opened = std::get_if<Opened>(&state_)) opened->session->stop();
}

void LazyThumbs::notify(ThumbEvent event) {
  if (closed_.load() || !listener_) return;
  listener_->on_thumb_event(std::move(event));
}

void LazyThumbs::put_state(LazyState next) {
  if (auto* opened = std::get_if<Opened>(&state_)) opened->session->stop();
  state_ = std::move(next);
}

void LazyThumbs::request(std::optional<ThumbRequest> request) {
  const std::optional<std::uint64_t> position = request ? std::optional(request->position_ms) : std::nullopt;
  std::shared_ptr<const Thumb> answer;
  std::optional<std::string> refused;
  bool unused_slot = false;
  {
    std::lock_guard lock(state_mutex_);
    // One step for each state: a state added later does not compile here
    // until its step is written.
    std::visit(base::Overloaded{
                   [&](Idle& idle) { unused_slot = start_opening(std::move(idle.config), position); },
                   [&](Failed& failed) {
                     // A failure at second 100 sets retry_at to 110: a request at 109 is dropped
                     // without an event or a noted position, one at 110 opens again.
                     if (hooks_.now() >= failed.retry_at) {
                       unused_slot = start_opening(std::move(failed.config), position);
                     }
                   },
                   [&](Queued& queued) {
                     // Requests for 5000, then for no position, then for 9000 leave 5000, 5000 and
                     // 9000 here.
                     if (position) queued.pending_ms = position;
                   },
                   [&](Opening& opening) {
                     if (position) opening.pending_ms = position;
                   },
                   [&](Opened& opened) {
                     if (request) {
                       answer = opened.session->request(opened.video->keyframes, request->position_ms,
                                                        request->showing_ms);
                     }
                   },
                   [&](Refused& refusal) {
                     // Copied, not moved: the state stays Refused and has to answer the next
                     // request too.
                     if (request) refused = refusal.text;
                   },
                   [](Done&) {},
               },
               state_);
  }
  if (unused_slot) hooks_.slots->give_back();
  // Sent after the lock is released, because a listener that calls request or close from here
  // would otherwise lock the same non-recursive mutex twice.
  if (answer) notify(ThumbEvent{ThumbEvent::Thumb{std::move(answer)}});
  if (refused) notify(ThumbEvent{ThumbEvent::Failed{std::move(*refused), true}});
}

void LazyThumbs::close() {
  closed_.store(true);
  cancel_->store(true);
  std::lock_guard lock(state_mutex_);
  // An offer that still arrives after this finds no Queued state, and take_offered_slot declines
  // it.
  if (std::holds_alternative<Queued>(state_)) hooks_.slots->leave_line(this);
  put_state(Done{});
}

bool LazyThumbs::start_opening(ThumbsConfig config, std::optional<std::uint64_t> pending_ms) {
  // The line sees the handle only as a waiter, through its own reference.
  const std::shared_ptr<SlotWaiter> waiter(shared_from_this(), static_cast<SlotWaiter*>(this));
  if (!hooks_.slots->take_or_wait(waiter)) {
    // Assigned without put_state because the state left behind is Idle or Failed, which owns no
    // session. This destroys the alternative being visited, hence the parameters taken by value.
    state_ = Queued{std::move(config), pending_ms};
    return false;
  }
  // A started thread gives the slot back itself, so only a failed start leaves that to the caller.
  return !spawn_opening(std::move(config), pending_ms);
}

bool LazyThumbs::take_offered_slot() {
  std::lock_guard lock(state_mutex_);
  auto* queued = std::get_if<Queued>(&state_);
  if (!queued || closed_.load()) return false;
  ThumbsConfig config = std::move(queued->config);
  return spawn_opening(std::move(config), queued->pending_ms);
}

bool LazyThumbs::spawn_opening(ThumbsConfig config, std::optional<std::uint64_t> pending_ms) {
  state_ = Opening{pending_ms};
  auto started = base::spawn_thread(
      "thumbnails-open", [self = shared_from_this(), config = std::move(config), slots = hooks_.slots]() mutable {
        open_session(std::move(self), std::move(config));
        // self was moved into open_session and the handle may be gone by now, so the slots are
        // reached through a reference of their own.
        slots->give_back();
      });
  if (started.has_value()) {
    hooks_.slots->keep_thread(std::move(started).value());
    return true;
  }
  // The handle stays Opening: later requests only note their position.
  notify(ThumbEvent{ThumbEvent::Failed{started.error()}});
  return false;
}

void LazyThumbs::finish_opening(OpenResult result, ThumbsConfig config) {
  std::shared_ptr<const Thumb> answer;
  std::size_t keyframes = 0;
  {
    std::lock_guard lock(state_mutex_);
    std::optional<std::uint64_t> pending;
    if (auto* opening = std::get_if<Opening>(&state_)) pending = opening->pending_ms;
    // Either this sees the flag, or close gets the mutex afterwards and stops the installed
    // session through put_state.
    if (closed_.load()) {
      // Closed while opening: nothing is delivered, so nothing may keep running.
      put_state(Done{});
      // This session never became the state, so put_state could not stop it.
      if (result.has_value()) result.value().session->stop();
      return;
    }
    if (result.has_value()) {
      Opened& opened = result.value();
      keyframes = opened.video->keyframes.size();
      if (pending) answer = opened.session->request(opened.video->keyframes, *pending, std::nullopt);
      put_state(std::move(opened));
    } else if (result.error().then == OpenFailure::Then::Retry) {
      put_state(Failed{std::move(config), hooks_.now() + kOpenRetryDelay});
    } else if (result.error().then == OpenFailure::Then::Refuse) {
      // Copied because the event below still needs the text.
      put_state(Refused{result.error().text});
    } else {
      put_state(Done{});
    }
  }
  // Moving the Opened out leaves the result holding a value, so this still tells success from
  // failure.
  if (result.has_value()) {
    LOG_INFO(kThumbsLogTarget, "opened the file: " + std::to_string(keyframes) + " keyframes");
    if (answer) notify(ThumbEvent{ThumbEvent::Thumb{std::move(answer)}});
  } else if (result.error().then == OpenFailure::Then::Retry) {
    LOG_WARN(kThumbsLogTarget, "opening the file failed, trying again in " + std::to_string(kOpenRetryDelay.count()) +
                                   " s: " + result.error().text);
  } else {
    notify(ThumbEvent{ThumbEvent::Failed{std::move(result.error().text)}});
  }
}

}  // namespace palomerine::thumbs
