// thumb_types.h: what the thumbnail engine takes and gives at its borders: the
// settings of one thumbnail handle, a preview request, a finished thumbnail,
// the events a handle's listener receives, and the engine's error. The player
// makes the settings and requests; the listener runs on the engine's threads.
// Plain data; any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "container/src/container_error.h"
#include "container/src/source.h"

namespace palomerine::thumbs {

using Bytes = std::vector<std::uint8_t>;

// The settings of one handle, fixed when it is made.
struct ThumbsConfig {
  container::SourceOptions source;  // every byte source opened for the video
  // How long the render thread waits for work before freeing its decoder and
  // strip pool.
  std::chrono::nanoseconds idle_timeout = std::chrono::seconds(10);
  std::uint64_t width = 480;           // output width; the height follows the display aspect
  std::uint64_t strips = 2;            // HEVC strips decoded in parallel, and decoder threads
  std::uint64_t samples = 2;           // samples per axis of the box downscale
  std::uint64_t cache_capacity = 256;  // finished thumbnails a session keeps
  std::uint64_t fetch_threads = 3;     // "thumbs-fetch" threads; at least one starts
  std::uint8_t jpeg_quality = 75;      // 0 to 100
  // The render thread and the strip workers at nice 19 in the idle class, so
  // that they never take time from playback or the window. Off only where a
  // test waits for pictures: on a busy machine idle-class threads hardly run.
  bool low_priority = true;
};

// One preview request of the page.
struct ThumbRequest {
  std::uint64_t position_ms = 0;
  // The keyframe time of the picture the page shows already: a cached
  // thumbnail of exactly that time is not sent again.
  std::optional<std::uint64_t> showing_ms;
};

// One finished thumbnail, shared read-only by the session's cache, the
// listener and the registry.
struct Thumb {
  Bytes jpeg;
  std::uint64_t time_ms = 0;  // the keyframe's time
  std::uint64_t width = 0;
  std::uint64_t height = 0;
};

// What a handle reports: a picture, or its one final failure, after which
// nothing more comes but for a handle whose video cannot be asked for at all
// (the proxy it would go through is not used): each later request of that
// one is answered with its failure again, marked repeated.
struct ThumbEvent {
  struct Thumb {
    std::shared_ptr<const thumbs::Thumb> thumb;
  };
  struct Failed {
    std::string message;
    bool repeated = false;  // the handle's failure, reported before
  };
  std::variant<Thumb, Failed> value;
};

// Where a handle's events go. Called from any thread, also from several at
// once: the caller of LazyThumbs::request (with the caller's own lock held),
// "thumbnails-open" and "thumbs-render".
class ThumbListener {
 public:
  virtual ~ThumbListener() = default;
  virtual void on_thumb_event(ThumbEvent event) = 0;
};

// The engine's error: a container reader's error, or a decode failure.
struct ThumbsError {
  struct Decode {
    std::string text;
  };
  std::variant<container::ContainerError, Decode> value;

  static ThumbsError container(container::ContainerError error) { return {std::move(error)}; }
  static ThumbsError decode(std::string text) { return {Decode{std::move(text)}}; }
};

// The container error's own text, or "decode: " + text.
std::string thumbs_error_fmt(const ThumbsError& error);

// The kind of a container reader's error; none for a decode failure.
std::optional<container::ContainerError::Kind> container_error_kind(const ThumbsError& error);

}  // namespace palomerine::thumbs
