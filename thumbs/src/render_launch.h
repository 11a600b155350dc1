// render_launch.h: how opening a video hands its session to the render side.
// "thumbnails-open" calls start_render_thread once, after the fetch workers
// run; the render thread then takes the fetch workers' packets from the
// session (see session.h) and reports finished pictures through `deliver`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "base/src/result.h"
#include "thumbs/src/opened_video.h"
#include "thumbs/src/session.h"
#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {

struct RenderLaunch {
  ThumbsConfig config;  // the renderer reads idle_timeout to jpeg_quality
  CodecKind codec = CodecKind::Avc;
  // The thumbnail size: `config.width` and the display aspect's height,
  // rounded up to even; fixed for the life of the session.
  std::uint64_t out_width = 0;
  std::uint64_t out_height = 0;
  std::shared_ptr<Session> session;
  std::shared_ptr<const OpenedVideo> video;  // `video->track.video` is present
  // Hands a thumbnail to the handle's listener unless the handle is closed or
  // gone. Holds the handle weakly: the render thread never keeps it alive.
  std::function<void(std::shared_ptr<const Thumb>)> deliver;
};

// Starts the "thumbs-render" thread of an opened video. The error, the text
// the listener then gets, says why it could not start.
base::Failure start_render_thread(RenderLaunch launch);

}  // namespace palomerine::thumbs
