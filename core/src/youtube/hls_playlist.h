// hls_playlist.h: one play address for libmpv from an HLS master playlist: the
// best H.264 variant, joined with its separate audio renditions in an mpv EDL
// address. Pure functions of their inputs (no network, no state, no log); any
// thread. The trailer resolver calls them on its "youtube" thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace palomerine::core::youtube {

// One attribute list, in text order; the pieces point into the list's text.
using HlsAttributes = std::vector<std::pair<std::string_view, std::string_view>>;

// The attribute list after a tag ("TYPE=AUDIO,NAME=\"English\",..."). A quoted
// value runs to the next double quote (no escapes), to the end without one;
// a plain value runs to the next comma. Keys and values are not trimmed; text
// after the last "=" without one of its own is ignored.
HlsAttributes parse_hls_attributes(std::string_view text);

// The first value of `key` (compared byte for byte), if any.
std::optional<std::string_view> hls_attribute(const HlsAttributes& attributes, std::string_view key);

// "lang=<escaped LANGUAGE>" and "title=<escaped NAME>" of an audio rendition,
// each only when present.
std::vector<std::string> track_meta_items(const HlsAttributes& rendition);

// The address libmpv plays for the master playlist `playlist`, with the
// rendition of `default_audio_id` first; none when no single address plays it
// (no H.264 variant, audio it cannot join, an address that is not https).
std::optional<std::string> hls_play_address(std::string_view playlist,
                                            const std::optional<std::string>& default_audio_id);

}  // namespace palomerine::core::youtube
