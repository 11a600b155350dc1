// player_state.cpp: the translation table of observed properties.
#include "core/src/player/player_state.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/src/player/json_fields.h"
#include "core/src/player/track_readers.h"

namespace palomerine::core::player {
namespace {

using bridge::Outbound;
using State = Outbound::PlayerState;

constexpr std::string_view kHttpError = "HTTP error ";

// A delta holding nothing but the caller's flag, for a row to fill.
State empty_delta(bool external) {
  State state;
  state.external = external;
  return state;
}

// Rows for the plain fields: which member a number or a flag fills.
template <std::optional<double> State::*Field>
std::optional<Outbound> number_ms(const base::JsonValue& value, bool external) {
  const std::optional<double> seconds = json_number(&value);
  const std::optional<double> ms = seconds ? seconds_to_ms(*seconds) : std::nullopt;
  if (!ms) return std::nullopt;
  State state = empty_delta(external);
  state.*Field = *ms;
  return state;
}

// mpv's volume runs to 100 for full and beyond for boost; the page's to 1.0.
template <std::optional<double> State::*Field>
std::optional<Outbound> volume(const base::JsonValue& value, bool external) {
  const std::optional<double> number = json_number(&value);
  if (!number) return std::nullopt;
  State state = empty_delta(external);
  state.*Field = *number / 100.0;
  return state;
}

template <std::optional<bool> State::*Field>
std::optional<Outbound> flag(const base::JsonValue& value, bool external) {
  State state = empty_delta(external);
  state.*Field = json_true(&value);
  return state;
}

// An unreadable speed still reports a (content-free) state.
std::optional<Outbound> speed(const base::JsonValue& value, bool external) {
  State state = empty_delta(external);
  state.speed = json_number(&value);
  return state;
}

// The embedded player's fullscreen is the window's, which the shell reports.
std::optional<Outbound> fullscreen(const base::JsonValue& value, bool external) {
  if (!external) return std::nullopt;
  return flag<&State::fullscreen>(value, external);
}

template <std::optional<std::optional<std::string>> State::*Field>
std::optional<Outbound> track_choice(const base::JsonValue& value, bool external) {
  State state = empty_delta(external);
  state.*Field = track_id_text(value);
  return state;
}

// S/PDIF formats ("spdif-ac3", "spdif-eac3" ...) mean the audio leaves
// undecoded for the receiver.
std::optional<Outbound> passthrough(const base::JsonValue& value, bool external) {
  const std::optional<std::string> format = json_text(json_member(value, "format"));
  State state = empty_delta(external);
  state.passthrough = format && format->size() >= 5 && format->compare(0, 5, "spdif") == 0;
  return state;
}

std::vector<bridge::TimeRange> buffered_ranges(const base::JsonValue& value) {
  std::vector<bridge::TimeRange> ranges;
  if (const base::JsonValue* seekable = json_member(value, "seekable-ranges")) {
    for (const auto& [start, end] : read_seekable_ranges(*seekable)) ranges.push_back({start, end});
  }
  if (ranges.empty()) {
    // Without seekable ranges, what the reader has ahead of it.
    const std::optional<double> reader = json_number(json_member(value, "reader-pts"));
    const std::optional<double> cache_end = json_number(json_member(value, "cache-end"));
    const std::optional<double> start = reader ? seconds_to_ms(*reader) : std::nullopt;
    const std::optional<double> end = cache_end ? seconds_to_ms(*cache_end) : std::nullopt;
    if (start && end) ranges.push_back({*start, *end});
  }
  // Every value is finite here, so `<` orders them totally.
  std::stable_sort(ranges.begin(), ranges.end(),
                   [](const bridge::TimeRange& a, const bridge::TimeRange& b) { return a.start_ms < b.start_ms; });
  return ranges;
}

std::optional<Outbound> cache_state(const base::JsonValue& value, bool external) {
  State state = empty_delta(external);
  state.buffered = buffered_ranges(value);
  return state;
}

std::optional<Outbound> tracks(const base::JsonValue& value, bool external) {
  return Outbound::PlayerTracks{track_from_node(value), external};
}

std::optional<Outbound> chapters(const base::JsonValue& value, bool external) {
  return Outbound::PlayerChapters{read_chapter_list(value), external};
}

struct PropertyRow {
  std::string_view name;
  std::optional<Outbound> (*translate)(const base::JsonValue& value, bool external);
};

constexpr PropertyRow kRows[] = {
    {"time-pos", number_ms<&State::position_ms>},
    {"duration", number_ms<&State::duration_ms>},
    {"demuxer-cache-state", cache_state},
    {"pause", flag<&State::paused>},
    {"paused-for-cache", flag<&State::buffering>},
    {"seeking", flag<&State::seeking>},
    {"idle-active", flag<&State::idle>},
    {"volume", volume<&State::volume>},
    {"volume-max", volume<&State::max_volume>},
    {"mute", flag<&State::muted>},
    {"speed", speed},
    {"aid", track_choice<&State::audio>},
    {"sid", track_choice<&State::subtitle>},
    {"track-list", tracks},
    {"chapter-list", chapters},
    {"fullscreen", fullscreen},
    {"audio-params", passthrough},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::uint16_t> http_status(const std::string& cause) {
  const std::size_t at = cause.find(kHttpError);
  if (at == std::string::npos) return std::nullopt;
  const std::string_view code = std::string_view(cause).substr(at + kHttpError.size(), 3);
  if (code.size() != 3) return std::nullopt;
  if (is_digit(code[0]) && is_digit(code[1]) && is_digit(code[2])) {
    return static_cast<std::uint16_t>((code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0'));
  }
  if (code[0] == '+' && is_digit(code[1]) && is_digit(code[2])) {
    return static_cast<std::uint16_t>((code[1] - '0') * 10 + (code[2] - '0'));
  }
  return std::nullopt;
}

}  // namespace

std::optional<Outbound> apply_mpv_property(std::string_view name, const base::JsonValue& value, bool external) {
  for (const PropertyRow& row : kRows) {
    if (row.name == name) return row.translate(value, external);
  }
  return std::nullopt;
}

std::optional<std::string> track_id_text(const base::JsonValue& value) {
  const std::string* text = value.as_string();
  if (!text || text->empty() || !std::all_of(text->begin(), text->end(), is_digit)) return std::nullopt;
  return *text;
}

Outbound parse_http_error_status(std::string reason, std::optional<std::string> error,
                                 std::optional<std::string> cause, bool external) {
  Outbound::PlayerEnded ended;
  ended.status = cause ? http_status(*cause) : std::nullopt;
  ended.reason = std::move(reason);
  ended.error = std::move(error);
  ended.cause = std::move(cause);
  ended.external = external;
  return ended;
}

}  // namespace palomerine::core::player
