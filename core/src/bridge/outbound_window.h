// outbound_window.h: the events of the window and the video area, which the
// shell and the video area's gestures send. Listed in `Outbound`
// (outbound.h); written by their rows (outbound_rows.h). Plain records; any
// thread.
#pragma once

#include <optional>
#include <string>

#include "core/src/bridge/outbound_rows.h"

namespace palomerine::core::bridge {

// The events, each named in `Outbound` as Outbound::<name>.
namespace events {

struct Fullscreen {
  bool value = false;
  friend constexpr auto json_rows(base::JsonOf<Fullscreen>) {
    return state_event_rows<Fullscreen>("fullscreen", json_out<&Fullscreen::value>("value"));
  }
};

struct Pip {
  bool value = false;
  friend constexpr auto json_rows(base::JsonOf<Pip>) {
    return state_event_rows<Pip>("pip", json_out<&Pip::value>("value"));
  }
};

struct PlayerFrame {
  std::string event{};  // "grabbed", "moving", "tap", "moved"
  std::optional<double> x{};
  std::optional<double> y{};
  friend constexpr auto json_rows(base::JsonOf<PlayerFrame>) {
    return event_rows<PlayerFrame>("player-frame", json_out<&PlayerFrame::event>("event", kData),
                                   json_out<&PlayerFrame::x>("x", kIfSet), json_out<&PlayerFrame::y>("y", kIfSet));
  }
};

struct WindowState {
  bool maximized = false;
  friend constexpr auto json_rows(base::JsonOf<WindowState>) {
    return state_event_rows<WindowState>("window-state", json_out<&WindowState::maximized>("maximized"));
  }
};

}  // namespace events

}  // namespace palomerine::core::bridge
