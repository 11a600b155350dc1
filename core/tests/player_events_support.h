// player_events_support.h: the player's event tests on the real libmpv: a
// player with null outputs, loads queued as the page's would be, and a sink
// that keeps each event with the time it arrived.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/ca_bundle.h"
#include "core/src/bridge/outbound_json.h"
#include "core/src/embedded/player.h"
#include "core/src/embedded/shell_options.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/tests/mpv_test_support.h"

namespace palomerine::core::testing {

struct TimedEvent {
  std::chrono::steady_clock::time_point at;
  std::string json;
  std::string tag;
};

// Keeps every event as JSON with its arrival time, from any thread.
class TimedRecorder {
 public:
  bridge::EventSink sink() {
    return [state = state_](bridge::Outbound event) {
      TimedEvent timed{std::chrono::steady_clock::now(), bridge::outbound_to_json(event),
                       std::string(bridge::outbound_tag(event))};
      std::lock_guard lock(state->mutex);
      state->events.push_back(std::move(timed));
      state->changed.notify_all();
    };
  }
  std::vector<TimedEvent> events() const {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }
  // Waits for an event of `tag` whose JSON contains `part`, among the events
  // from the `from`th on; false at the time-out.
  bool wait_for(std::string_view tag, std::string_view part = "",
                std::chrono::milliseconds timeout = std::chrono::seconds(30), std::size_t from = 0) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < state_->events.size(); ++i) {
        const TimedEvent& event = state_->events[i];
        if (event.tag == tag && event.json.find(part) != std::string::npos) return true;
      }
      return false;
    });
  }
  // The events' JSON texts, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const TimedEvent& event : events()) out.push_back(event.json);
    return out;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<TimedEvent> events;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// The shell's options with null outputs and an empty configuration folder,
// then `extra` (later options win).
inline embedded::PlayerInputs real_player_inputs(bridge::EventSink sink, std::vector<mpv::MpvAssignment> extra = {}) {
  embedded::PlayerInputs inputs;
  inputs.library_path = kRealLibmpv;
  inputs.options = embedded::player_options(std::filesystem::temp_directory_path() / "palomerine-no-mpv-config", false,
                                            base::first_certificate_bundle(base::certificate_candidates(nullptr)));
  inputs.options.push_back({"vo", "null"});
  inputs.options.push_back({"ao", "null"});
  for (mpv::MpvAssignment& option : extra) inputs.options.push_back(std::move(option));
  inputs.fixed_properties = embedded::player_fixed_properties();
  inputs.shader_path = "/nonexistent/upscaling.glsl";
  inputs.sink = std::move(sink);
  return inputs;
}

inline std::unique_ptr<embedded::Player> start_real_player(embedded::PlayerInputs inputs) {
  base::Result<std::unique_ptr<embedded::Player>, std::string> player = embedded::Player::create(std::move(inputs));
  EXPECT_TRUE(player.has_value()) << player.error();
  return player.has_value() ? std::move(player).value() : nullptr;
}

// Queues the load of `url` the way the page's load does, recording it as the
// playing file.
inline void load_file(embedded::Player& player, const std::string& url) {
  {
    std::lock_guard lock(player.subtitle_index->mutex);
    player.subtitle_index->fields.replace_source(url, {});
  }
  embedded::request_channel_send(player, embedded::PlayerRequest::Load{url, "replace", ""});
}

// A property as text, "<unreadable>" when it cannot be read.
inline std::string property_text(const embedded::Player& player, const char* name) {
  std::optional<base::JsonValue> value = mpv::mpv_get_property(*player.api, name, mpv::PropertyKind::String);
  return value && value->as_string() ? *value->as_string() : "<unreadable>";
}

}  // namespace palomerine::core::testing
