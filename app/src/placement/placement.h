// placement.h: the window's size and maximized state kept across runs in
// "window.json" in the data folder: its record, its strict reader, its compact
// writer and the rule for what the opening window takes from it. The GTK side
// (when to save) is placement_handlers.h. Pure functions apart from the file
// reading and writing; main thread in practice, any thread would do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/src/result.h"

namespace palomerine::app::placement {

// The window when nothing valid is stored.
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 760;
// What a stored size must lie within to be used; also the window's minimum.
constexpr int kMinWidth = 480;
constexpr int kMinHeight = 320;
constexpr int kMaxWidth = 16384;
constexpr int kMaxHeight = 16384;

using PlacementPoint = std::pair<std::int32_t, std::int32_t>;  // x, y

// Room for a picture-in-picture placement; this platform never uses it.
struct PipPlacement {
  std::int32_t width = 0;
  PlacementPoint position{};
  bool operator==(const PipPlacement&) const = default;
};

// The file's root record, fields in the file's order.
struct Placement {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::optional<PlacementPoint> position;  // read, never used, written as null
  bool maximized = false;
  std::optional<PipPlacement> pip;  // read, never used, written as null
  bool operator==(const Placement&) const = default;
};

// What the opening window takes.
struct OpeningWindow {
  int width = kDefaultWidth;
  int height = kDefaultHeight;
  bool maximized = false;
  bool operator==(const OpeningWindow&) const = default;
};

// Compact JSON, members in the record's order, no space anywhere:
// {"width":1280,"height":760,"position":null,"maximized":false,"pip":null}
std::string placement_json(const Placement& placement);

// One JSON object and nothing but white space after it. Members in any order,
// unknown ones skipped, a repeated one an error; "width" and "height" required
// 32-bit integers; "position" absent, null or [x, y]; "maximized" absent (false)
// or a boolean; "pip" absent, null or {"width": w, "position": [x, y]}.
base::Result<Placement, std::string> parse_placement(std::string_view text);

// The stored size and state when the file was read whole and its size lies
// within the bounds above; otherwise the default, not maximized.
OpeningWindow opening_window(const std::optional<Placement>& stored);

// "window.json" in `data_dir`, read, parsed and judged; any problem gives the
// default without a message.
OpeningWindow read_opening_window(const std::filesystem::path& data_dir);

// The record saved for a window whose default size and state GTK reports.
// The size is held within the bounds the reader accepts, so whatever is saved
// opens the next window as it was.
Placement placement_to_save(int default_width, int default_height, bool maximized);

// Writes the record to "window.json" through a temporary file and a rename.
// A failure is logged (warn, "palomerine_desktop::placement") and dropped.
void save_window_placement(const std::filesystem::path& data_dir, const Placement& placement);

}  // namespace palomerine::app::placement
