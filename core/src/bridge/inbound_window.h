// inbound_window.h: the page's requests of the window and the video area.
// Listed in `Inbound` (inbound.h), which reads them by their rows
// (inbound_rows.h). Plain values; any thread.
#pragma once

#include <optional>
#include <string>

#include "core/src/bridge/inbound_rows.h"
#include "core/src/bridge/records_window.h"

namespace palomerine::core::bridge {

// The requests, each named in `Inbound` as Inbound::<name>.
namespace requests {

struct Fullscreen {
  std::optional<bool> value;  // none toggles
  bool operator==(const Fullscreen&) const = default;
  friend constexpr auto json_rows(base::JsonOf<Fullscreen>) {
    return request_rows<Fullscreen>("fullscreen", json_field<&Fullscreen::value>("value", kOptional));
  }
};

struct Pip {
  std::optional<bool> value;
  bool operator==(const Pip&) const = default;
  friend constexpr auto json_rows(base::JsonOf<Pip>) {
    return request_rows<Pip>("pip", json_field<&Pip::value>("value", kOptional));
  }
};

struct PlayerFrame {
  std::optional<VideoFrame> frame;  // none: the video fills the window under the page
  bool operator==(const PlayerFrame&) const = default;
  friend constexpr auto json_rows(base::JsonOf<PlayerFrame>) {
    return request_rows<PlayerFrame>("player-frame", json_field<&PlayerFrame::frame>("frame", kOptional));
  }
};

struct Minimize {
  bool operator==(const Minimize&) const = default;
  friend constexpr auto json_rows(base::JsonOf<Minimize>) { return request_rows<Minimize>("minimize"); }
};

struct Close {
  bool operator==(const Close&) const = default;
  friend constexpr auto json_rows(base::JsonOf<Close>) { return request_rows<Close>("close"); }
};

struct WindowDrag {
  bool operator==(const WindowDrag&) const = default;
  friend constexpr auto json_rows(base::JsonOf<WindowDrag>) { return request_rows<WindowDrag>("window-drag"); }
};

struct WindowResize {
  std::string edge;  // "n", "ne", "nw"
  bool operator==(const WindowResize&) const = default;
  friend constexpr auto json_rows(base::JsonOf<WindowResize>) {
    return request_rows<WindowResize>("window-resize", json_field<&WindowResize::edge>("edge", kRequired));
  }
};

struct WindowMaximize {
  bool operator==(const WindowMaximize&) const = default;
  friend constexpr auto json_rows(base::JsonOf<WindowMaximize>) {
    return request_rows<WindowMaximize>("window-maximize");
  }
};

struct WindowState {
  bool operator==(const WindowState&) const = default;
  friend constexpr auto json_rows(base::JsonOf<WindowState>) { return request_rows<WindowState>("window-state"); }
};

struct WindowButtons {
  bool visible = false;
  bool operator==(const WindowButtons&) const = default;
  friend constexpr auto json_rows(base::JsonOf<WindowButtons>) {
    return request_rows<WindowButtons>("window-buttons", json_field<&WindowButtons::visible>("visible", kRequired));
  }
};

}  // namespace requests

}  // namespace palomerine::core::bridge
