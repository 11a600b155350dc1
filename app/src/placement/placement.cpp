#include "app/src/placement/placement.h"

#include <algorithm>
#include <limits>

#include "app/src/logging/log_targets.h"
#include "base/src/json_decode.h"
#include "base/src/json_errors.h"
#include "base/src/json_reader.h"
#include "base/src/json_writer.h"
#include "base/src/log.h"
#include "base/src/whole_file.h"

namespace palomerine::app::placement {
namespace {

using base::Failure;
using base::JsonField;
using base::JsonValue;

constexpr std::string_view kFileName = "window.json";
// A valid file is under 200 bytes; anything much larger is not ours.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

Failure read_i32(const JsonValue& value, std::int32_t& out) {
  std::int64_t wide = 0;
  if (Failure failure = base::decode_json(value, wide)) return failure;
  if (wide < std::numeric_limits<std::int32_t>::min() || wide > std::numeric_limits<std::int32_t>::max()) {
    return base::json_invalid_value(value, "i32");
  }
  out = static_cast<std::int32_t>(wide);
  return {};
}

Failure read_point(const JsonValue& value, PlacementPoint& out) {
  const auto* items = value.as_array();
  if (!items) return base::json_invalid_type(value, "a tuple of size 2");
  if (items->size() != 2) return base::json_invalid_length(items->size(), "a tuple of size 2");
  if (Failure failure = read_i32((*items)[0], out.first)) return failure;
  return read_i32((*items)[1], out.second);
}

Failure read_optional_point(const JsonValue& value, std::optional<PlacementPoint>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  PlacementPoint point;
  if (Failure failure = read_point(value, point)) return failure;
  out = point;
  return {};
}

template <class R>
Failure read_object(const JsonValue& value, R& out, std::span<const JsonField<R>> fields, std::string_view expected) {
  // The file is an object; the decoder's array form of a record is not ours.
  if (!value.as_object()) return base::json_invalid_type(value, expected);
  return base::decode_json_record(value, out, base::JsonRecord<R>{expected, fields});
}

constexpr JsonField<PipPlacement> kPipFields[] = {
    {"width", base::JsonPresence::Required,
     [](const JsonValue& v, PipPlacement& r) { return read_i32(v, r.width); }},
    {"position", base::JsonPresence::Required,
     [](const JsonValue& v, PipPlacement& r) { return read_point(v, r.position); }},
};

// The reader of "pip": null, or the object.
Failure parse_pip_placement(const JsonValue& value, std::optional<PipPlacement>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  PipPlacement pip;
  if (Failure failure = read_object<PipPlacement>(value, pip, kPipFields, "struct PipPlacement")) return failure;
  out = pip;
  return {};
}

constexpr JsonField<Placement> kPlacementFields[] = {
    {"width", base::JsonPresence::Required, [](const JsonValue& v, Placement& r) { return read_i32(v, r.width); }},
    {"height", base::JsonPresence::Required, [](const JsonValue& v, Placement& r) { return read_i32(v, r.height); }},
    {"position", base::JsonPresence::Default,
     [](const JsonValue& v, Placement& r) { return read_optional_point(v, r.position); }},
    {"maximized", base::JsonPresence::Default,
     [](const JsonValue& v, Placement& r) { return base::decode_json(v, r.maximized); }},
    {"pip", base::JsonPresence::Default,
     [](const JsonValue& v, Placement& r) { return parse_pip_placement(v, r.pip); }},
};

void write_point(base::JsonWriter& w, const std::optional<PlacementPoint>& point) {
  if (!point) return w.null();
  w.begin_array();
  w.integer(point->first);
  w.integer(point->second);
  w.end_array();
}

}  // namespace

std::string placement_json(const Placement& placement) {
  std::string text;
  base::JsonWriter w(text);
  w.begin_object();
  w.key("width");
  w.integer(placement.width);
  w.key("height");
  w.integer(placement.height);
  w.key("position");
  write_point(w, placement.position);
  w.key("maximized");
  w.boolean(placement.maximized);
  w.key("pip");
  if (placement.pip) {
    w.begin_object();
    w.key("width");
    w.integer(placement.pip->width);
    w.key("position");
    write_point(w, placement.pip->position);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
  return text;
}

base::Result<Placement, std::string> parse_placement(std::string_view text) {
  // Two levels are all a placement has; deeper text is not one.
  base::JsonReadOptions options;
  options.max_depth = 8;
  options.max_values = 64;
  auto root = base::read_json(text, options);
  if (!root.has_value()) return base::unexpected(base::json_error_text(root.error()));
  Placement placement;
  if (Failure failure = read_object<Placement>(root.value(), placement, kPlacementFields, "struct Placement")) {
    return base::unexpected(std::move(*failure));
  }
  return placement;
}

OpeningWindow opening_window(const std::optional<Placement>& stored) {
  if (!stored) return {};
  const bool width_ok = stored->width >= kMinWidth && stored->width <= kMaxWidth;
  const bool height_ok = stored->height >= kMinHeight && stored->height <= kMaxHeight;
  if (!width_ok || !height_ok) return {};
  return {stored->width, stored->height, stored->maximized};
}

std::filesystem::path placement_file(const std::filesystem::path& data_dir) { return data_dir / kFileName; }

OpeningWindow read_opening_window(const std::filesystem::path& data_dir) {
  const auto text = base::read_small_file(placement_file(data_dir), kMaxFileBytes);
  if (!text) return {};
  auto parsed = parse_placement(*text);
  if (!parsed.has_value()) return {};
  return opening_window(parsed.value());
}

Placement placement_to_save(int default_width, int default_height, bool maximized) {
  Placement placement;
  placement.width = std::clamp(default_width, kMinWidth, kMaxWidth);
  placement.height = std::clamp(default_height, kMinHeight, kMaxHeight);
  placement.maximized = maximized;
  return placement;
}

void save_window_placement(const std::filesystem::path& data_dir, const Placement& placement) {
  const std::string text = placement_json(placement);
  if (base::Failure failure = base::write_file_atomically(placement_file(data_dir), text, base::kSharedFileMode)) {
    LOG_WARN(kPlacementLogTarget, "could not save the window's placement: " + *failure);
  }
}

}  // namespace palomerine::app::placement
