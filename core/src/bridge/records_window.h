// records_window.h: `VideoFrame`, where the page places the video area while it
// shows the video in a frame. Read by the bridge ("player-frame"), carried to
// the shell in its frame command. Plain values; any thread.
#pragma once

#include "base/src/result.h"

namespace palomerine::base {
struct JsonValue;
}

namespace palomerine::core::bridge {

// Logical pixels of the window's content, from its top left corner. Values
// arrive unchecked (negative and huge sizes included); the shell bounds them.
struct VideoFrame {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  bool draggable = false;
  bool hidden = false;   // under the page instead of over it
  bool animate = false;  // glide from the shown frame to this one
  double radius = 0.0;   // the top corners; all four while dragged
  double bottom_radius = 0.0;
  bool subtitles = true;

  bool operator==(const VideoFrame&) const = default;
};

base::Failure decode_json_value(const base::JsonValue& value, VideoFrame& out);

}  // namespace palomerine::core::bridge
