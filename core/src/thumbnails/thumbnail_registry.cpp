/*
 * Keeps a bounded first-in, first-out store of finished pictures, shared by the threads that put
 * them in and those that copy them out. A map finds a picture by its key while a queue remembers
 * the order in which keys arrived; both change together under one lock, so they list the same keys
 * whenever the lock is free.
 */
#include "core/src/thumbnails/thumbnail_registry.h"

#include <utility>

#include "base/src/number_text.h"

namespace palomerine::core::thumbnails {

void ThumbnailRegistry::store(std::string key, SharedJpeg jpeg) {
  std::lock_guard lock(mutex_);
  if (auto found = entries_.find(key); found != entries_.end()) {
    found->second = std::move(jpeg);
    return;
  }
  // Copied into the queue before the next line moves the key into the map.
  order_.push_back(key);
  entries_.emplace(std::move(key), std::move(jpeg));
  while (order_.size() > kThumbnailRegistryCapacity) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
}

std::optional<std::string> ThumbnailRegistry::copy_jpeg(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  // A null picture stored under the key reads the same as a key not held.
  if (found == entries_.end() || !found->second) return std::nullopt;
  const std::vector<std::uint8_t>& bytes = *found->second;
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::size_t ThumbnailRegistry::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

ThumbnailRegistry& thumbnail_registry() {
  // Made on first use and never destroyed: detached threads may still store
  // pictures while the process exits.
  static auto& registry = *new ThumbnailRegistry;
  return registry;
}

std::string thumbnail_key(std::uint64_t serial, std::uint64_t time_ms) {
  return base::integer_text(serial) + "-" + base::integer_text(time_ms);
}

std::string thumbnail_path(std::string_view key) {
  std::string path = "/thumbnail/";
  path.append(key);
  path.append(".jpg");
  return path;
}

}  // namespace palomerine::core::thumbnails
