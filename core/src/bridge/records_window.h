// records_window.h: `VideoFrame`, where the page places the video area while it
// shows the video in a frame. Read by the bridge ("player-frame"), carried to
// the shell in its frame command. Plain values; any thread.
#pragma once

#include "core/src/bridge/row_words.h"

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

constexpr auto json_rows(base::JsonOf<VideoFrame>) {
  return json_table<VideoFrame>("struct VideoFrame", kObjectOrArray, json_field<&VideoFrame::x>("x", kRequired),
                                json_field<&VideoFrame::y>("y", kRequired),
                                json_field<&VideoFrame::width>("width", kRequired),
                                json_field<&VideoFrame::height>("height", kRequired),
                                json_field<&VideoFrame::draggable>("draggable", kDefault),
                                json_field<&VideoFrame::hidden>("hidden", kDefault),
                                json_field<&VideoFrame::animate>("animate", kDefault),
                                json_field<&VideoFrame::radius>("radius", kDefault),
                                json_field<&VideoFrame::bottom_radius>("bottomRadius", kDefault),
                                json_field<&VideoFrame::subtitles>("subtitles", kDefault));
}

}  // namespace palomerine::core::bridge
