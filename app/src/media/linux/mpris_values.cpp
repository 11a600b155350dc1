/*
 * Translates between the state and GLib's variants in both directions. Values are built floating
 * inside this code, so that a container can take them over, and turned into full references at the
 * public functions. The property read and the change signal share one lookup by name, so both
 * report the same value for a given state and time. Method calls go the other way, from name and
 * arguments to a media key.
 */
#include "app/src/media/linux/mpris_values.h"

#include <array>

#include "app/src/media/linux/mpris_introspection.h"
#include "app/src/platform/linux/application_id.h"
#include "base/src/utf8.h"

namespace palomerine::app::media {
namespace {

using core::bridge::MediaKey;

// Sinking turns a new floating variant into a reference the caller must release. A value meant for
// a builder is not passed through here, as the builder would add a reference of its own and one
// would leak.
GVariant* owned(GVariant* value) { return g_variant_ref_sink(value); }

GVariant* text_variant(std::string_view text) { return g_variant_new_string(bus_text(text).c_str()); }

// Without a title the dictionary stays empty. Otherwise it has at least the track id and title,
// and the other entries are left out when unknown rather than sent empty.
GVariant* metadata(const MprisState& state) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  if (state.title) {
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(mpris_track_id(state).c_str()));
    g_variant_builder_add(&builder, "{sv}", "xesam:title", text_variant(*state.title));
    if (state.artist) {
      // The artist entry is a list of strings by the MPRIS metadata rules, so the single text
      // becomes an array of one.
      GVariant* artist = text_variant(*state.artist);
      g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_array(G_VARIANT_TYPE_STRING, &artist, 1));
    }
    if (state.art_url) g_variant_builder_add(&builder, "{sv}", "mpris:artUrl", text_variant(*state.art_url));
    if (state.length_us > 0) g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(state.length_us));
  }
  return g_variant_builder_end(&builder);
}

// The title decides first: with no track the status is "Stopped", whatever `playing` says.
const char* playback_status(const MprisState& state) {
  if (!state.title) return "Stopped";
  return state.playing ? "Playing" : "Paused";
}

// The result is floating, or null for an unknown name; callers either sink it or give it to a
// builder.
GVariant* floating_player_property(const MprisState& state, std::string_view name, Instant now) {
  const bool has_track = state.title.has_value();
  if (name == "PlaybackStatus") return g_variant_new_string(playback_status(state));
  if (name == "Rate" || name == "Volume" || name == "MinimumRate" || name == "MaximumRate") {
    return g_variant_new_double(1.0);
  }
  if (name == "Metadata") return metadata(state);
  if (name == "Position") return g_variant_new_int64(mpris_position_us(state, now));
  if (name == "CanGoNext") return g_variant_new_boolean(state.can_go_next);
  if (name == "CanGoPrevious") return g_variant_new_boolean(state.can_go_previous);
  if (name == "CanPlay" || name == "CanPause" || name == "CanSeek") return g_variant_new_boolean(has_track);
  if (name == "CanControl") return g_variant_new_boolean(true);
  return nullptr;
}

// The value of a variant of type "x"; none for any other. Takes `value` over.
std::optional<std::int64_t> variant_to_i64(GVariant* value) {
  if (!value) return std::nullopt;
  std::optional<std::int64_t> result;
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_INT64)) result = g_variant_get_int64(value);
  // The child came as a new reference, so it is released here on the mismatch path as well.
  g_variant_unref(value);
  return result;
}

// Child `index` of a tuple as a 64-bit integer.
std::optional<std::int64_t> tuple_i64(GVariant* parameters, std::size_t min_children, std::size_t index) {
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_TUPLE)) return std::nullopt;
  // Asking GLib for a child beyond the end is a programming error, so the count is checked first.
  // `index` must be below `min_children`.
  if (g_variant_n_children(parameters) < min_children) return std::nullopt;
  return variant_to_i64(g_variant_get_child_value(parameters, index));
}

}  // namespace

std::string bus_text(std::string_view text) {
  std::string valid = base::to_valid_utf8(text);
  std::string clean;
  clean.reserve(std::min(valid.size(), kMaxBusTextBytes));
  for (char c : valid) {
    // NUL is valid UTF-8 and so needs its own step. Left in, it would end the text early where
    // c_str() is passed on.
    if (c != '\0') clean += c;
  }
  // Cut last and at a character's start: a three-byte character that begins at offset 4095 is
  // dropped whole, leaving 4095 bytes.
  clean.resize(base::utf8_floor_boundary(clean, kMaxBusTextBytes));
  return clean;
}

GVariant* mpris_root_property(std::string_view name) {
  if (name == "Identity") return owned(g_variant_new_string("Palomerine"));
  if (name == "DesktopEntry") return owned(g_variant_new_string(platform::kApplicationId));
  if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") {
    return owned(g_variant_new_strv(nullptr, 0));
  }
  return owned(g_variant_new_boolean(false));
}

GVariant* mpris_player_property(const MprisState& state, std::string_view name, Instant now) {
  GVariant* value = floating_player_property(state, name, now);
  return value ? owned(value) : nullptr;
}

GVariant* mpris_changed_properties(const MprisState& state, Instant now) {
  // Each name must be one that floating_player_property serves, because its result goes to the
  // builder without a null check. The position is missing on purpose: it changes all the time, and
  // jumps go out as "Seeked".
  static constexpr std::array<const char*, 7> kChanged = {"PlaybackStatus", "Metadata", "CanGoNext",    "CanGoPrevious",
                                                          "CanPlay",        "CanPause", "CanSeek"};
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  for (const char* name : kChanged) {
    g_variant_builder_add(&changed, "{sv}", name, floating_player_property(state, name, now));
  }
  // The format string consumes the builder, so it needs no clearing; the null stands for an empty
  // array of names.
  return owned(g_variant_new("(sa{sv}as)", kMprisPlayerInterface, &changed, nullptr));
}

// The words differ between the two sides: Seek on the bus is relative and becomes Skip, while
// SetPosition is absolute and becomes Seek.
std::optional<MediaKey> media_key_for_call(std::string_view method, GVariant* parameters) {
  if (method == "Play") return MediaKey::Play{};
  if (method == "Pause") return MediaKey::Pause{};
  if (method == "PlayPause") return MediaKey::Toggle{};
  if (method == "Stop") return MediaKey::Stop{};
  if (method == "Next") return MediaKey::Next{};
  if (method == "Previous") return MediaKey::Previous{};
  // Microseconds on the bus, milliseconds for the page, truncated toward zero.
  if (method == "Seek") {
    // Example: -2500999 microseconds become -2500 milliseconds. Arguments that do not fit fall
    // through to no key.
    if (auto offset = tuple_i64(parameters, 1, 0)) return MediaKey::Skip{*offset / 1000};
  }
  if (method == "SetPosition") {
    // The track id is not compared: the page knows what it plays.
    if (auto position = tuple_i64(parameters, 2, 1)) return MediaKey::Seek{*position / 1000};
  }
  return std::nullopt;
}

}  // namespace palomerine::app::media
