// page_queue.cpp: the scripts waiting for the page.
#include "app/src/shell/page_queue.h"

#include <iterator>
#include <utility>

namespace palomerine::app::shell {

// Keeps the scripts for the page in posting order, each under a rising mark, and tells its caller
// when to come for them; it takes no lock and starts no timer itself. A returned delay asks for a
// wake, on which take() hands over a batch; the next take() yields nothing until evaluated()
// reports that batch done. hold() and release() fence off a command's place by its mark. The list,
// its two indexes and the byte count must change together.
std::optional<PageQueue::Clock::duration> PageQueue::push(PageScript script, Clock::time_point now) {
  if (script.key) {
    if (const auto waiting = keyed_.find(*script.key); waiting != keyed_.end()) erase(waiting->second);
  }
  bytes_ += script.script.size();
  entries_.push_back(Entry{std::move(script), next_mark_++});
  const auto last = std::prev(entries_.end());
  if (last->script.key) {
    keyed_[*last->script.key] = last;
  } else {
    unkeyed_.push_back(last);
  }
  // The oldest without a key go first; never the one just queued.
  const std::size_t keep = last->script.key ? 0 : 1;
  // Keyed entries are never dropped, so the limits can be exceeded: with a limit of 3 and three
  // keyed entries waiting, an unkeyed fourth stays.
  while (unkeyed_.size() > keep && (entries_.size() > limits_.max_entries || bytes_ > limits_.max_bytes)) {
    const Entries::iterator oldest = unkeyed_.front();
    unkeyed_.pop_front();
    erase(oldest);
    ++dropped_;
  }
  return schedule(now);
}

PageQueue::Step PageQueue::take(Clock::time_point now) {
  wake_pending_ = false;
  if (in_flight_ || entries_.empty()) return {};
  // What was posted after a command goes once the command has run.
  const PageMark end = holds_.empty() ? next_mark_ : *holds_.begin();
  if (entries_.front().mark >= end) {
    wake_pending_ = true;  // the release wakes it
    return {};
  }
  if (const Clock::duration left = wait(now); left > Clock::duration::zero()) {
    wake_pending_ = true;
    return {{}, left};
  }
  const std::size_t states = keyed_.size();
  std::vector<std::string> scripts = take_before(end);
  // Fewer keys than before means a keyed script left, which restarts the interval.
  if (keyed_.size() < states) last_keyed_ = now;
  // Stays set until evaluated(), so the caller must report the end even of a batch it discards.
  in_flight_ = true;
  return {std::move(scripts), std::nullopt};
}

PageMark PageQueue::hold() {
  // Uses up no mark, so commands posted with no script between them share one.
  holds_.insert(next_mark_);
  return next_mark_;
}

PageQueue::Step PageQueue::release(PageMark mark, Clock::time_point now) {
  if (const auto held = holds_.find(mark); held != holds_.end()) holds_.erase(held);
  std::vector<std::string> before = take_before(mark);
  // Losses are reported only once nothing waits or runs.
  if (entries_.empty() && !in_flight_) dropped_report_ += std::exchange(dropped_, 0);
  wake_pending_ = false;
  return {std::move(before), schedule(now)};
}

std::vector<std::string> PageQueue::take_rest() {
  dropped_report_ += std::exchange(dropped_, 0);
  return take_before(next_mark_);
}

std::optional<PageQueue::Clock::duration> PageQueue::evaluated(Clock::time_point now) {
  in_flight_ = false;
  if (entries_.empty()) dropped_report_ += std::exchange(dropped_, 0);
  return schedule(now);
}

std::vector<std::string> PageQueue::take_before(PageMark mark) {
  std::vector<std::string> scripts;
  while (!entries_.empty() && entries_.front().mark < mark) scripts.push_back(pop_front());
  return scripts;
}

std::uint64_t PageQueue::take_dropped_report() { return std::exchange(dropped_report_, 0); }

// Leaves unkeyed_ alone; for an unkeyed entry the caller must remove its iterator there first.
void PageQueue::erase(Entries::iterator entry) {
  if (entry->script.key) keyed_.erase(*entry->script.key);
  bytes_ -= entry->script.script.size();
  entries_.erase(entry);
}

std::string PageQueue::pop_front() {
  PageScript front = std::move(entries_.front().script);
  entries_.pop_front();
  if (front.key) {
    keyed_.erase(*front.key);
  } else {
    unkeyed_.pop_front();  // it was the oldest of them
  }
  bytes_ -= front.script.size();
  return std::move(front.script);
}

PageQueue::Clock::duration PageQueue::wait(Clock::time_point now) const {
  // Only a waiting keyed script slows the queue, but then everything waits with it: 30 ms into a
  // 100 ms interval, 70 ms remain.
  if (!last_keyed_ || keyed_.empty()) return Clock::duration::zero();
  const Clock::duration since = now - *last_keyed_;
  return since >= limits_.interval ? Clock::duration::zero() : Clock::duration(limits_.interval) - since;
}

std::optional<PageQueue::Clock::duration> PageQueue::schedule(Clock::time_point now) {
  // No new wake is needed here, as evaluated(), take() or release() will carry on.
  if (in_flight_ || wake_pending_ || entries_.empty()) return std::nullopt;
  wake_pending_ = true;
  return wait(now);
}

}  // namespace palomerine::app::shell
