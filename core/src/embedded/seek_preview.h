// seek_preview.h: the player's seek-preview pictures ("player-thumbnail").
// The player keeps one thumbnail handle, for the video whose previews the page
// asks for, and forwards each position to it; the pictures come back later as
// "player-thumbnail" events through the handle's listener. Main thread; the
// slot's mutex is taken before the handle's own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/src/result.h"
#include "core/src/bridge/event_sink.h"
#include "core/src/bridge/inbound.h"
#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {
class LazyThumbs;
}
namespace palomerine::core::downloads {
struct DownloadsShared;
}

namespace palomerine::core::embedded {

struct SeekPreviewSlot {
  std::string url;  // as the page sent it
  std::shared_ptr<thumbs::LazyThumbs> handle;
};

struct SeekPreview {
  bridge::EventSink sink;  // the player's, for the listeners' events
  // The handles' threads in the idle class (thumbs::ThumbsConfig); off only
  // where a test waits for pictures on a busy machine.
  bool low_priority = true;
  std::mutex mutex;
  std::optional<SeekPreviewSlot> slot;  // guarded by `mutex`
};

// Makes a handle when the slot is empty or holds another URL (closing the old
// one), then asks it for the position, or only to open without one. Fails
// with "only http(s) urls and downloads play", leaving the slot as it was.
base::Failure player_thumbnail(SeekPreview& preview, const bridge::Inbound::PlayerThumbnail& request,
                               const downloads::DownloadsShared& downloads);

// Closes the slot's handle and empties the slot: playback stopped or the
// player goes.
void close_seek_preview(SeekPreview& preview);

// Waits, at most `timeout`, for the openings of every handle made so far to
// end: the close path's, once the player's release has closed the last
// handle (closing one cancels its opening). True when none runs.
bool join_seek_preview_openings(std::chrono::milliseconds timeout);

// The settings of every handle the player makes, with the page's headers.
thumbs::ThumbsConfig seek_preview_config(const bridge::HeaderMap& headers);

// Milliseconds from the page: the fraction dropped, negative and NaN 0,
// beyond the range the largest value.
std::uint64_t saturating_ms(double ms);

}  // namespace palomerine::core::embedded
