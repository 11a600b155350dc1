/*
 * Keeps the window's size and maximized flag in a small JSON file in the data folder. Reading goes
 * from file to text to placement to a range check, and a failure at any step gives the default
 * window, so a damaged file cannot stop the start. Saving clamps to the same range first.
 */
#include "app/src/placement/placement.h"

#include <algorithm>

#include "app/src/logging/log_targets.h"
#include "app/src/placement/placement_rows.h"
#include "base/src/json_decode.h"
#include "base/src/json_encode.h"
#include "base/src/json_reader.h"
#include "base/src/log.h"
#include "base/src/whole_file.h"

namespace palomerine::app::placement {
namespace {

using base::Failure;
using base::JsonValue;

constexpr std::string_view kFileName = "window.json";
// A valid file is under 200 bytes; anything much larger is not ours.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

std::filesystem::path placement_file(const std::filesystem::path& data_dir) { return data_dir / kFileName; }

}  // namespace

std::string placement_json(const Placement& placement) { return base::json_text(placement); }

base::Result<Placement, std::string> parse_placement(std::string_view text) {
  // Two levels are all a placement has; deeper text is not one.
  base::JsonReadOptions options;
  // Limits the work a damaged or foreign file can cause, with some room above what a placement
  // needs.
  options.max_depth = 8;
  options.max_values = 64;
  auto root = base::read_json(text, options);
  if (!root.has_value()) return base::unexpected(base::json_error_text(root.error()));
  Placement placement;
  if (Failure failure = base::decode_json(root.value(), placement)) return base::unexpected(std::move(*failure));
  return placement;
}

OpeningWindow opening_window(const std::optional<Placement>& stored) {
  if (!stored) return {};
  const bool width_ok = stored->width >= kMinWidth && stored->width <= kMaxWidth;
  const bool height_ok = stored->height >= kMinHeight && stored->height <= kMaxHeight;
  // One bad dimension discards the whole record, the maximized flag included, rather than mixing
  // stored and default values.
  if (!width_ok || !height_ok) return {};
  return {stored->width, stored->height, stored->maximized};
}

OpeningWindow read_opening_window(const std::filesystem::path& data_dir) {
  const auto text = base::read_small_file(placement_file(data_dir), kMaxFileBytes);
  if (!text) return {};
  auto parsed = parse_placement(*text);
  if (!parsed.has_value()) return {};
  return opening_window(parsed.value());
}

// Clamping to the bounds opening_window checks means that a saved size is accepted at the next
// start; a width below kMinWidth is stored as kMinWidth.
Placement placement_to_save(int default_width, int default_height, bool maximized) {
  Placement placement;
  placement.width = std::clamp(default_width, kMinWidth, kMaxWidth);
  placement.height = std::clamp(default_height, kMinHeight, kMaxHeight);
  placement.maximized = maximized;
  return placement;
}

void save_window_placement(const std::filesystem::path& data_dir, const Placement& placement) {
  const std::string text = placement_json(placement);
  // Written atomically, so an interrupted save does not leave half a file. A failure is only
  // logged: losing the placement is no reason to disturb the caller.
  if (base::Failure failure = base::write_file_atomically(placement_file(data_dir), text, base::kSharedFileMode)) {
    LOG_WARN(kPlacementLogTarget, "could not save the window's placement: " + *failure);
  }
}

}  // namespace palomerine::app::placement
