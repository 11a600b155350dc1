// page_queue.h: `PageQueue`, the scripts waiting for the page, with the
// rules of their flow. Every event for the page, and every script posted for
// it, waits here until the main thread hands it to the web view;
// page_delivery.h drives it from the main loop.
//
// - One hand-over is in flight at a time: the next goes when the page has
//   run the last, so a page that is slower than its events never holds more
//   than one hand-over of them.
// - A hand-over carries everything waiting, in order, each script still its
//   own evaluation: the page handles each event as a task of its own, its
//   promises settled before the next event comes.
// - An event with a state key (outbound_json.h) replaces the waiting event of
//   its key and goes to the end, as the newest: the page never sees an older
//   value after a newer one, and the newest values keep their order among the
//   other events. A hand-over holding such events goes no sooner than
//   `interval` after the last one that did, so a property that changes
//   without pause reaches the page at that rate at most, with its newest
//   value; the first after a quiet time goes at once, and so does any
//   hand-over without a state.
// - Past `max_entries` or `max_bytes` the oldest waiting events without a
//   state key are dropped and counted. The waiting value of a state is never
//   dropped: the page may have asked for it, and there is one per key, so
//   their number is bounded by the keys. The script just queued is never
//   dropped either, so a script always fits an empty queue.
// - Other shell commands keep their own road, and both keep the order of
//   posting: a command holds its place among the scripts from its posting
//   until it runs; what was queued before it goes to the page, at once,
//   just before it runs, and what was queued after it waits until then.
//
// Plain data, no clock of its own (the caller gives the time) and no lock:
// the caller guards it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace palomerine::app::shell {

struct PageScript {
  std::string script;
  std::optional<std::string> key;  // an event's outbound_state_key
};

// A place in the order of posting.
using PageMark = std::uint64_t;

struct PageQueueLimits {
  std::size_t max_entries = 4096;
  std::size_t max_bytes = 32 << 20;
  std::chrono::milliseconds interval{40};
};

class PageQueue {
 public:
  using Clock = std::chrono::steady_clock;

  // What the main thread takes next.
  struct Step {
    std::vector<std::string> scripts;     // hand them to the page; they are in flight from now
    std::optional<Clock::duration> wake;  // take the next step after this long
  };

  explicit PageQueue(PageQueueLimits limits = {}) : limits_(limits) {}

  // Queues `script`. Returns the time after which the main thread should take
  // a step, when it must be woken: only when nothing is in flight and no
  // wake is pending, so a storm of pushes wakes it once.
  std::optional<Clock::duration> push(PageScript script, Clock::time_point now);

  // Main thread, when woken: the scripts to hand over, or when to come back
  // when what waits may not go yet. Nothing while a hand-over is in flight.
  Step take(Clock::time_point now);

  // Main thread: the page has run the hand-over in flight (or it was never
  // handed over). When to take the next step, if anything waits.
  std::optional<Clock::duration> evaluated(Clock::time_point now);

  // A command is posted: it holds its place until released. Scripts queued
  // from now on wait for it.
  PageMark hold();

  // The command posted at `mark` runs now (or is dropped): the scripts
  // queued before it, at once and in order, regardless of the flow, and when
  // to take the next step for the rest.
  Step release(PageMark mark, Clock::time_point now);

  // Every waiting script at once, in order, regardless of the flow and of
  // the commands' places: for the end of the run. A hand-over in flight
  // stays so.
  std::vector<std::string> take_rest();

  // How many entries the bounds dropped since the queue was last empty with
  // nothing in flight (the page has caught up), handed over once that
  // happens (and zero otherwise), so a storm's losses are told once.
  std::uint64_t take_dropped_report();

  std::size_t size() const { return entries_.size(); }
  std::size_t bytes() const { return bytes_; }
  bool in_flight() const { return in_flight_; }

 private:
  struct Entry {
    PageScript script;
    PageMark mark;
  };
  using Entries = std::list<Entry>;

  void erase(Entries::iterator entry);
  std::string pop_front();
  // The scripts queued before `mark`, in order.
  std::vector<std::string> take_before(PageMark mark);
  // Until what waits may go; zero when it may go now.
  Clock::duration wait(Clock::time_point now) const;
  std::optional<Clock::duration> schedule(Clock::time_point now);

  const PageQueueLimits limits_;
  Entries entries_;
  std::unordered_map<std::string, Entries::iterator> keyed_;  // the waiting event of each key
  std::deque<Entries::iterator> unkeyed_;  // the entries without a key, oldest first
  std::size_t bytes_ = 0;
  bool in_flight_ = false;
  bool wake_pending_ = false;
  std::optional<Clock::time_point> last_keyed_;  // when a hand-over holding a state last went
  PageMark next_mark_ = 0;
  std::multiset<PageMark> holds_;  // the places of the commands not yet run
  std::uint64_t dropped_ = 0;
  std::uint64_t dropped_report_ = 0;
};

}  // namespace palomerine::app::shell
