// hls_playlist.cpp: reading a master playlist line by line and writing the
// EDL address of its best H.264 variant.
#include "core/src/youtube/hls_playlist.h"

#include <algorithm>
#include <cstdint>

#include "base/src/number_text.h"

namespace palomerine::core::youtube {
namespace {

constexpr std::string_view kMediaTag = "#EXT-X-MEDIA:";
constexpr std::string_view kVariantTag = "#EXT-X-STREAM-INF:";

// The address and the attribute pieces are views into the playlist text, so a variant must not
// outlive that text.
struct Variant {
  HlsAttributes attributes;
  std::string_view uri;
  std::uint32_t height = 0;
  std::uint64_t bandwidth = 0;
};

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  // Text of nothing but white space ends here, so the search from the back in the next line does
  // find a character.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// Lines split at "\n", with a "\r" before it dropped; a last line without
// "\n" counts when it is not empty.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Reads the two numbers by which hls_play_address ranks variants. "RESOLUTION=1920x1080" gives
// height 1080, the digits after the "x". A missing or unreadable number stays 0, which ranks the
// variant low instead of refusing it.
Variant rate_variant(HlsAttributes attributes, std::string_view uri) {
  constexpr auto kPlus = base::PlusSign::Allowed;
  Variant variant{std::move(attributes), uri};
  if (const auto resolution = hls_attribute(variant.attributes, "RESOLUTION")) {
    const std::size_t x = resolution->find('x');
    if (x != std::string_view::npos) {
      variant.height = base::read_decimal<std::uint32_t>(resolution->substr(x + 1), kPlus).value_or(0);
    }
  }
  if (const auto bandwidth = hls_attribute(variant.attributes, "BANDWIDTH")) {
    variant.bandwidth = base::read_decimal<std::uint64_t>(*bandwidth, kPlus).value_or(0);
  }
  return variant;
}

// The codec list has to begin with "avc1"; a variant without CODECS does not qualify.
bool is_h264(const Variant& variant) {
  const auto codecs = hls_attribute(variant.attributes, "CODECS");
  return codecs && codecs->size() > 3 && codecs->starts_with("avc1");
}

// libmpv fetches every address of the result itself, so only https ones are
// kept: the playlist came over https, and a plain or local address in it
// would leave that protection or reach outside the network.
bool is_https(std::string_view uri) { return uri.starts_with("https://") && uri.size() > 8; }

// mpv's length-prefixed quoting: "a,b;c" becomes "%5%a,b;c". The count is in bytes and lets the
// text hold commas and semicolons that would otherwise end an EDL parameter or entry.
std::string escape(std::string_view text) { return "%" + base::integer_text(text.size()) + "%" + std::string(text); }

std::string join_meta(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) {
    if (!joined.empty()) joined += ',';
    joined += item;
  }
  return joined;
}

}  // namespace

// Each round takes one key and value off the front, at least up to the "=", so the loop ends. For
// TYPE=AUDIO,NAME="a,b" the first round stores TYPE and AUDIO, and the second stores NAME and a,b,
// since the comma inside the quotes does not split.
HlsAttributes parse_hls_attributes(std::string_view text) {
  HlsAttributes attributes;
  for (;;) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) break;
    const std::string_view key = text.substr(0, equals);
    text.remove_prefix(equals + 1);
    std::string_view value;
    if (text.starts_with('"')) {
      const std::size_t close = text.find('"', 1);
      if (close == std::string_view::npos) {
        value = text.substr(1);
        text = {};
      } else {
        value = text.substr(1, close - 1);
        text.remove_prefix(close + 1);
      }
    } else {
      const std::size_t comma = text.find(',');
      value = text.substr(0, comma);
      // The comma stays at the front of the rest, so the step after both branches removes it for
      // plain and quoted values alike.
      text = comma == std::string_view::npos ? std::string_view() : text.substr(comma);
    }
    if (text.starts_with(',')) text.remove_prefix(1);
    attributes.emplace_back(key, value);
  }
  return attributes;
}

std::optional<std::string_view> hls_attribute(const HlsAttributes& attributes, std::string_view key) {
  for (const auto& [name, value] : attributes) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::vector<std::string> track_meta_items(const HlsAttributes& rendition) {
  std::vector<std::string> items;
  if (const auto language = hls_attribute(rendition, "LANGUAGE")) items.push_back("lang=" + escape(*language));
  if (const auto name = hls_attribute(rendition, "NAME")) items.push_back("title=" + escape(*name));
  return items;
}

// Works in two passes. The scan collects all audio renditions and the best H.264 variant; only
// then are the renditions of that variant's group picked, so it does not matter whether they stand
// before or after it in the playlist.
std::optional<std::string> hls_play_address(std::string_view playlist,
                                            const std::optional<std::string>& default_audio_id) {
  const std::vector<std::string_view> lines = split_lines(playlist);
  std::vector<HlsAttributes> audio;
  std::optional<Variant> best;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.starts_with(kMediaTag)) {
      HlsAttributes media = parse_hls_attributes(line.substr(kMediaTag.size()));
      if (hls_attribute(media, "TYPE") == "AUDIO") audio.push_back(std::move(media));
    } else if (line.starts_with(kVariantTag)) {
      // A variant tag on the last line has no address line; the whole playlist is then refused,
      // even when an earlier variant was usable.
      if (i + 1 >= lines.size()) return std::nullopt;
      // Advancing `i` here consumes the address line, so the loop does not read it as a line of
      // its own, also when the variant is skipped below.
      Variant variant = rate_variant(parse_hls_attributes(line.substr(kVariantTag.size())), trim(lines[++i]));
      if (!is_h264(variant)) continue;
      // Height decides first and bandwidth breaks ties: 1080 at 3000000 beats 720 at 5000000. Both
      // comparisons are strict, so of two equal variants the earlier one stays.
      if (!best || variant.height > best->height ||
          (variant.height == best->height && variant.bandwidth > best->bandwidth)) {
        best = std::move(variant);
      }
    }
  }
  // Only the best variant is considered; when its address is not https there is no fall back to a
  // lower one.
  if (!best || !is_https(best->uri)) return std::nullopt;
  const auto group = hls_attribute(best->attributes, "AUDIO");
  // Without an audio group there is nothing to join, and the variant's own address is the result.
  if (!group) return std::string(best->uri);
  const auto codecs = hls_attribute(best->attributes, "CODECS");
  // The EDL written below declares its audio streams as AAC, so a variant that does not list
  // "mp4a" is refused.
  if (!codecs || codecs->find("mp4a") == std::string_view::npos) return std::nullopt;

  std::vector<const HlsAttributes*> renditions;
  for (const HlsAttributes& media : audio) {
    // The list holds pointers into `audio`, which must not grow or shrink from here on. In HLS a
    // rendition without a URI has its media in the variant itself, so it needs no stream of its
    // own.
    if (hls_attribute(media, "GROUP-ID") == group && hls_attribute(media, "URI")) renditions.push_back(&media);
  }
  if (renditions.empty()) return std::nullopt;
  if (default_audio_id && renditions.size() >= 2) {
    // Moves the matching renditions to the front and keeps the order within both parts: B, A, C
    // with A as the default becomes A, B, C. When none matches, the order stays as it was.
    std::stable_partition(renditions.begin(), renditions.end(), [&](const HlsAttributes* media) {
      return hls_attribute(*media, "YT-EXT-AUDIO-CONTENT-ID") == *default_audio_id;
    });
  }

  std::string address = "edl://!no_chapters;" + escape(best->uri);
  for (const HlsAttributes* media : renditions) {
    // Has a value, because the filter above kept only renditions with a URI.
    const std::string_view uri = *hls_attribute(*media, "URI");
    // One rendition that is not https refuses the whole address instead of dropping that track.
    if (!is_https(uri)) return std::nullopt;
    address += ";!new_stream;!no_clip;!delay_open,media_type=audio,codec=aac";
    if (const std::vector<std::string> meta = track_meta_items(*media); !meta.empty()) {
      address += ";!track_meta," + join_meta(meta);
    }
    address += ";" + escape(uri);
  }
  return address;
}

}  // namespace palomerine::core::youtube
