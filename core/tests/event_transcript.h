// event_transcript.h: what a player tells the page and the log, as one list
// in the order it happened: each event as its JSON text, and before it the
// log records of the player's targets written since the event before
// ("INFO <target> <message>"). The player's thread writes both, so a record
// stands before the event it came with.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/log.h"
#include "core/src/bridge/event_sink.h"
#include "core/src/bridge/outbound_json.h"
#include "tests/rig/captured_log.h"

namespace palomerine::core::testing {

class EventTranscript {
 public:
  // Keeps the records whose target starts with one of `targets`. Without a
  // log (another logger was installed first) it keeps the events alone.
  EventTranscript(rig::CapturedLog* log, std::vector<std::string> targets) : state_(std::make_shared<State>()) {
    state_->log = log;
    state_->targets = std::move(targets);
  }

  bridge::EventSink sink() const {
    return [state = state_](bridge::Outbound event) {
      std::lock_guard lock(state->mutex);
      state->take_log();
      state->lines.push_back(bridge::outbound_to_json(event));
      state->changed.notify_all();
    };
  }
  // The records written since the last event, as lines; at the end of a run.
  void take_log() const {
    std::lock_guard lock(state_->mutex);
    state_->take_log();
  }
  // Waits until the transcript holds `count` lines; false at the time-out.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->lines.size() >= count; });
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(state_->mutex);
    return state_->lines;
  }
  // `expected` as this transcript can show it: without a log, its events.
  std::vector<std::string> as_kept(const std::vector<std::string>& expected) const {
    if (state_->log) return expected;
    std::vector<std::string> events;
    for (const std::string& line : expected) {
      if (line.starts_with("{")) events.push_back(line);
    }
    return events;
  }

 private:
  struct State {
    rig::CapturedLog* log = nullptr;
    std::vector<std::string> targets;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;  // guarded by `mutex`

    void take_log() {
      if (!log) return;
      for (const rig::LogRecord& record : log->take()) {
        for (const std::string& target : targets) {
          if (!record.target.starts_with(target)) continue;
          lines.push_back(std::string(base::log_level_name(record.level)) + " " + record.target + " " + record.message);
          break;
        }
      }
    }
  };
  std::shared_ptr<State> state_;
};

}  // namespace palomerine::core::testing
