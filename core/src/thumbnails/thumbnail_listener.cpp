/*
 * Passes thumbnail results on to the event sink as player events. Image bytes do not travel in the
 * event: they go into the registry under a key made from the listener's serial and the thumb's
 * time, and the event carries the path for that key.
 */
#include "core/src/thumbnails/thumbnail_listener.h"

#include <utility>

#include "base/src/log.h"
#include "core/src/thumbnails/thumbnail_registry.h"

namespace palomerine::core::thumbnails {
namespace {

constexpr std::string_view kLogTarget = "palomerine_desktop_core::thumbnails";

std::atomic<std::uint64_t> thumbnail_serial{0};

}  // namespace

// fetch_add returns the value before the increment, so serials start at 0 and concurrent callers
// get different ones.
std::uint64_t next_thumbnail_serial() { return thumbnail_serial.fetch_add(1); }

ThumbnailListener::ThumbnailListener(std::string url, bridge::EventSink sink, std::uint64_t serial)
    : url_(std::move(url)), sink_(std::move(sink)), serial_(serial) {}

void ThumbnailListener::on_thumb_event(thumbs::ThumbEvent event) {
  // After a failure only `url` is filled in, and the answer is still sent.
  bridge::Outbound::PlayerThumbnail answer{.url = url_};
  if (auto* failed = std::get_if<thumbs::ThumbEvent::Failed>(&event.value)) {
    // A failure is logged once, however many requests it answers.
    if (!failed->repeated) LOG_INFO(kLogTarget, "no thumbnails: " + failed->message);
  } else {
    std::shared_ptr<const thumbs::Thumb> thumb = std::get<thumbs::ThumbEvent::Thumb>(event.value).thumb;
    std::string key = thumbnail_key(serial_, thumb->time_ms);
    answer.position_ms = thumb->time_ms;
    answer.src = thumbnail_path(key);
    // The registry shares the JPEG bytes; the pointer keeps the whole Thumb alive.
    SharedJpeg jpeg(thumb, &thumb->jpeg);
    // Stored before the event goes out, so the path can already be looked up when the receiver
    // learns of it.
    thumbnail_registry().store(std::move(key), std::move(jpeg));
  }
  bridge::send_to_sink(sink_, std::move(answer));
}

}  // namespace palomerine::core::thumbnails
