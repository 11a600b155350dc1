// thumbnail_registry.h: `ThumbnailRegistry`, the process's store of the latest
// seek-preview pictures, kept in memory for the page. The thumbnail listener
// stores each finished picture under its key; the application scheme handler
// copies a picture out when the page loads "/thumbnail/" + key + ".jpg".
// Any thread: one mutex guards the store, held only for the map and queue
// operations and the byte copy, never while logging or sending events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomerine::core::thumbnails {

// The JPEG bytes of one picture, shared read-only. The listener shares the
// bytes of its `Thumb` (an aliasing pointer keeps the whole `Thumb` alive), so
// storing copies nothing.
using SharedJpeg = std::shared_ptr<const std::vector<std::uint8_t>>;

// The page preloads a few strips of a video at a time; 256 pictures cover them
// and bound the memory whatever the page asks for.
constexpr std::size_t kThumbnailRegistryCapacity = 256;

class ThumbnailRegistry {
 public:
  // Stores `jpeg` under `key`. A key already held gets the new picture and keeps
  // its place in the eviction order; a new key goes to the back, and the oldest
  // key leaves once more than kThumbnailRegistryCapacity are held.
  void store(std::string key, SharedJpeg jpeg);

  // A copy of the picture's bytes, or none when the key is not held.
  std::optional<std::string> copy_jpeg(std::string_view key) const;

  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  // Invariant: `order` and `entries` hold the same keys, `order` oldest first.
  std::deque<std::string> order_;
  std::map<std::string, SharedJpeg, std::less<>> entries_;
};

// The one registry of the process, made empty on first use.
ThumbnailRegistry& thumbnail_registry();

// "{serial}-{time_ms}": unique per thumbnail handle and keyframe.
std::string thumbnail_key(std::uint64_t serial, std::uint64_t time_ms);

// The page's path of a picture: "/thumbnail/" + key + ".jpg".
std::string thumbnail_path(std::string_view key);

}  // namespace palomerine::core::thumbnails
