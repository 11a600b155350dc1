// player_state.cpp: the translation of watched properties, by their rows.
#include "core/src/player/player_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/src/char_class.h"
#include "base/src/number_text.h"
#include "core/src/player/watched_properties.h"
#include "core/src/player/json_fields.h"
#include "core/src/player/track_readers.h"

namespace palomerine::core::player {
namespace {

namespace rows = watched;
using bridge::Outbound;
using State = Outbound::PlayerState;

// The closing space belongs to the match: http_status counts this text's full length to land on
// the first character of the code.
constexpr std::string_view kHttpError = "HTTP error ";

// The conversions the rows name.

std::optional<double> convert(rows::Milliseconds, const base::JsonValue& value) {
  const std::optional<double> seconds = json_number(&value);
  // Nothing comes back in two cases: the value is no number, or seconds_to_ms gives none for it.
  return seconds ? seconds_to_ms(*seconds) : std::nullopt;
}

// mpv's volume runs to 100 for full and beyond for boost; the page's to 1.0.
std::optional<double> convert(rows::Hundredths, const base::JsonValue& value) {
  const std::optional<double> number = json_number(&value);
  if (!number) return std::nullopt;
  // Not clamped: a boosted 130 becomes 1.3, and 100 becomes 1.0.
  return *number / 100.0;
}

std::optional<double> convert(rows::Number, const base::JsonValue& value) { return json_number(&value); }

std::optional<bool> convert(rows::Flag, const base::JsonValue& value) { return json_true(&value); }

// The track id of an "aid"/"sid" value: a non-empty string of ASCII digits;
// anything else ("no", "auto", "", a number, null) is no track.
std::optional<std::string> track_id_text(const base::JsonValue& value) {
  const std::string* text = value.as_string();
  if (!text || text->empty() || !base::all_ascii_digits(*text)) return std::nullopt;
  return *text;
}

// Always a value: no track is one.
std::optional<std::optional<std::string>> convert(rows::TrackChoice, const base::JsonValue& value) {
  // The outer optional is always filled and the inner one says whether a track is chosen: "2"
  // gives "2", "no" gives a filled outer with an empty inner. translate therefore never takes "no"
  // for a failed conversion, and the page hears that the track was turned off.
  return std::optional<std::optional<std::string>>(std::in_place, track_id_text(value));
}

// S/PDIF formats ("spdif-ac3", "spdif-eac3" ...) mean the audio leaves
// undecoded for the receiver.
std::optional<bool> convert(rows::Passthrough, const base::JsonValue& value) {
  const std::optional<std::string> format = json_text(json_member(value, "format"));
  // The whole expression is a bool, so the result is always filled: parameters without a format
  // text report false rather than nothing, which replaces an earlier true.
  return format && format->size() >= 5 && format->compare(0, 5, "spdif") == 0;
}

std::optional<std::vector<bridge::TimeRange>> convert(rows::CacheRanges, const base::JsonValue& value) {
  std::vector<bridge::TimeRange> ranges;
  if (const base::JsonValue* seekable = json_member(value, "seekable-ranges")) {
    for (const auto& [start, end] : read_seekable_ranges(*seekable)) ranges.push_back({start, end});
  }
  // Also reached when the list is there but read_seekable_ranges finds nothing in it.
  if (ranges.empty()) {
    // Without seekable ranges, what the reader has ahead of it.
    const std::optional<double> reader = json_number(json_member(value, "reader-pts"));
    const std::optional<double> cache_end = json_number(json_member(value, "cache-end"));
    const std::optional<double> start = reader ? seconds_to_ms(*reader) : std::nullopt;
    const std::optional<double> end = cache_end ? seconds_to_ms(*cache_end) : std::nullopt;
    // Both ends are needed; with one missing the list stays empty.
    if (start && end) ranges.push_back({*start, *end});
  }
  // Every value is finite here, so `<` orders them totally.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const bridge::TimeRange& a, const bridge::TimeRange& b) { return a.start_ms < b.start_ms; });
  // An empty list is still a value, so translate sends it even for a row marked WithValue, and it
  // replaces the ranges sent before.
  return ranges;
}

Outbound convert(rows::TrackList, const base::JsonValue& value, const PlayerKind& player) {
  return Outbound::PlayerTracks{track_from_node(value), player.external};
}

Outbound convert(rows::ChapterList, const base::JsonValue& value, const PlayerKind& player) {
  return Outbound::PlayerChapters{read_chapter_list(value), player.external};
}

// A row's translation of a change.

template <class T, class Conversion>
std::optional<Outbound> translate(const rows::StateField<T, Conversion>& row, const base::JsonValue& value,
                                  const PlayerKind& player) {
  if (row.sent == rows::Sent::ExternalOnly && !player.external) return std::nullopt;
  std::optional<T> converted = convert(row.conversion, value);
  // Only a WithValue row stays silent when the conversion gives nothing; another row goes on and
  // sends its member empty.
  if (!converted && row.sent == rows::Sent::WithValue) return std::nullopt;
  State state;
  state.external = player.external;
  // The row's member pointer picks the one field this change fills; the rest of the state keeps
  // its defaults.
  state.*row.member = std::move(converted);
  return state;
}

template <class Conversion>
std::optional<Outbound> translate(const rows::Event<Conversion>& row, const base::JsonValue& value,
                                  const PlayerKind& player) {
  return convert(row.conversion, value, player);
}

// Gives the visitor in apply_mpv_property an overload for these rows too; they match by name but
// yield no event.
std::optional<Outbound> translate(rows::EventThread, const base::JsonValue&, const PlayerKind&) { return std::nullopt; }

// "HTTP error 404 Not Found" gives 404. A cause that ends early, as in "HTTP error 40", leaves two
// characters and gives nothing. Only the first occurrence is tried.
std::optional<std::uint16_t> http_status(const std::string& cause) {
  const std::size_t at = cause.find(kHttpError);
  if (at == std::string::npos) return std::nullopt;
  const std::string_view code = std::string_view(cause).substr(at + kHttpError.size(), 3);
  if (code.size() != 3) return std::nullopt;
  return base::read_decimal<std::uint16_t>(code, base::PlusSign::Allowed);
}

}  // namespace

std::optional<Outbound> apply_mpv_property(std::string_view name, const base::JsonValue& value,
                                           const PlayerKind& player) {
  std::optional<Outbound> event;
  // The rows differ in type, so a generic lambda visits them and overload resolution picks each
  // one's translate. The visit does not stop at a match: were two rows to share a name, the later
  // one's result would stand, even an empty one. A name without a row leaves the event empty.
  rows::for_each_row([&](const auto& row) {
    if (row.name == name) event = translate(row.translation, value, player);
  });
  return event;
}

Outbound parse_http_error_status(const PlayerKind& player, std::string reason, std::optional<std::string> error,
                                 std::optional<std::string> cause) {
  Outbound::PlayerEnded ended;
  // Must come before the cause is moved into the event below, since the status is read from its
  // text. The reason and error are not searched.
  ended.status = cause ? http_status(*cause) : std::nullopt;
  ended.reason = std::move(reason);
  ended.error = std::move(error);
  ended.cause = std::move(cause);
  ended.external = player.external;
  return ended;
}

Outbound player_event(const PlayerKind& player, std::string name) {
  return Outbound::PlayerEvent{std::move(name), player.external};
}

}  // namespace palomerine::core::player
