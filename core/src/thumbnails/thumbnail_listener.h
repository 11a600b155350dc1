// thumbnail_listener.h: `ThumbnailListener`, the listener the player's seek
// preview gives every thumbnail handle, and the handles' serials. Each finished
// picture is stored in the thumbnail registry under "{serial}-{time_ms}" and
// announced to the page as a "player-thumbnail" event whose "src" the page then
// loads from the application scheme; a handle's failure is logged (once, when
// it answers later requests again) and announced without a picture. Runs on
// whichever thread reports: the player's caller, or the engine's
// "thumbnails-open" and "thumbs-render".
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/src/bridge/event_sink.h"
#include "thumbs/src/thumb_types.h"

namespace palomerine::core::thumbnails {

class ThumbnailListener final : public thumbs::ThumbListener {
 public:
  // `url` is repeated in every event; `serial` keeps this handle's keys apart
  // from every other handle's.
  ThumbnailListener(std::string url, bridge::EventSink sink, std::uint64_t serial);
  void on_thumb_event(thumbs::ThumbEvent event) override;

 private:
  const std::string url_;
  const bridge::EventSink sink_;
  const std::uint64_t serial_;
};

// The next serial of a new thumbnail handle: 0, 1, 2 ... for the process.
std::uint64_t next_thumbnail_serial();

}  // namespace palomerine::core::thumbnails
