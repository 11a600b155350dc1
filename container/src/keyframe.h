// keyframe.h: one entry of a video's keyframe index, as the container readers
// make it and the thumbnail engine fetches by it. Plain data; any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace palomerine::container {

struct KeyframeEntry {
  // Where the frame sits inside its Matroska cluster; absent for MP4.
  std::optional<std::uint64_t> relative_position{};
  // The frame's exact size in bytes, when the index knows it (MP4 always does).
  std::optional<std::uint64_t> size{};
  std::uint64_t time_ms = 0;
  std::uint64_t offset = 0;  // absolute byte offset in the file

  friend bool operator==(const KeyframeEntry&, const KeyframeEntry&) = default;
};

}  // namespace palomerine::container
