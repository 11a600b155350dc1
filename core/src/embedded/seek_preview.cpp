/*
 * Turns the page's requests for seek-preview pictures into requests to a single lazily opened
 * thumbnail handle. A request first has its address resolved, then, under the slot's mutex, reuses
 * the handle for that URL or replaces it, and finally passes on the position. Pictures do not come
 * back through these calls but through the listener given to the handle. Closing empties the slot,
 * and the join afterwards waits for openings still under way.
 */
#include "core/src/embedded/seek_preview.h"

#include <utility>

#include "base/src/saturating_cast.h"
#include "core/src/player/load_plan.h"
#include "core/src/thumbnails/thumbnail_listener.h"
#include "thumbs/src/lazy.h"

namespace palomerine::core::embedded {

std::uint64_t saturating_ms(double ms) { return base::saturating_cast<std::uint64_t>(ms); }

thumbs::ThumbsConfig seek_preview_config(const bridge::HeaderMap& headers) {
  thumbs::ThumbsConfig config;
  // A std::map walks its names in ascending order.
  for (const auto& [name, value] : headers) config.source.headers.emplace_back(name, value);
  config.source.timeout = std::chrono::seconds(10);
  config.source.connect_timeout = std::chrono::seconds(5);
  config.idle_timeout = std::chrono::seconds(10);
  config.width = 480;
  config.strips = 2;
  config.samples = 2;
  config.cache_capacity = 256;
  config.fetch_threads = 3;
  config.jpeg_quality = 75;
  return config;
}

base::Failure player_thumbnail(SeekPreview& preview, const bridge::Inbound::PlayerThumbnail& request,
                               const downloads::DownloadsShared& downloads) {
  // Resolved on each request, also when the handle is reused, and before the lock, so a refusal
  // touches nothing.
  std::optional<std::string> address = player::playable_address(request.url, downloads);
  if (!address) return std::string(player::kNotPlayable);

  std::lock_guard lock(preview.mutex);
  // Compares the URL as the page sent it, not the resolved address. Headers take no part: a
  // request with the same URL keeps the handle and the headers it was made with.
  if (!preview.slot || preview.slot->url != request.url) {
    auto listener = std::make_unique<thumbnails::ThumbnailListener>(request.url, preview.sink,
                                                                    thumbnails::next_thumbnail_serial());
    thumbs::ThumbsConfig config = seek_preview_config(request.headers);
    config.low_priority = preview.low_priority;
    // The new handle is complete before the old one is closed, so an exception while making it
    // leaves the slot intact.
    auto handle = thumbs::LazyThumbs::create(std::move(*address), std::move(config), std::move(listener));
    // Answers still in preparation for the old video are dropped.
    if (preview.slot) preview.slot->handle->close();
    preview.slot = SeekPreviewSlot{request.url, std::move(handle)};
  }
  if (request.position_ms) {
    // Stays empty when the page names no picture on show, which differs from showing the one at 0
    // ms.
    std::optional<std::uint64_t> showing;
    if (request.showing_ms) showing = saturating_ms(*request.showing_ms);
    preview.slot->handle->request(thumbs::ThumbRequest{saturating_ms(*request.position_ms), showing});
  } else {
    preview.slot->handle->request(std::nullopt);
  }
  return std::nullopt;
}

bool join_seek_preview_openings(std::chrono::milliseconds timeout) {
  return thumbs::opening_slots()->join_threads(timeout);
}

void close_seek_preview(SeekPreview& preview) {
  std::lock_guard lock(preview.mutex);
  // Closed explicitly, because reset only drops this reference and the handle is shared.
  if (preview.slot) preview.slot->handle->close();
  preview.slot.reset();
}

}  // namespace palomerine::core::embedded
