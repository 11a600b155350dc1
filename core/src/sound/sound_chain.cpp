// sound_chain.cpp: the filter texts of a sound profile.
#include "core/src/sound/sound_chain.h"

#include <algorithm>
#include <cmath>

#include "base/src/ascii_case.h"
#include "base/src/number_text.h"

namespace palomerine::core::sound {
namespace {

// Layouts whose third channel is the front centre, as FFmpeg names them.
constexpr std::string_view kCentreLayouts[] = {
    "3.0",       "3.1",       "4.0",        "4.1",       "5.0",        "5.1",       "6.0",
    "6.1",       "7.0",       "7.1",        "7.1(top)",  "5.0(side)",  "5.1(side)", "hexagonal",
    "6.1(back)", "7.1(wide)", "octagonal",  "7.0(front)", "7.1(wide-side)",
};
constexpr std::string_view kCentreChannelList = "fl-fr-fc-";

constexpr std::string_view kNightMode = "acompressor=threshold=0.063:ratio=6:attack=5:release=300:makeup=4";
constexpr std::string_view kLimiter = "alimiter=limit=0.891:level=disabled";

// A layout cannot have more channels than FFmpeg's 64-bit channel masks; a
// count beyond it is not a real layout, and the filter would be huge.
constexpr std::uint64_t kMaxChannels = 64;

std::string pan_filter(const std::string& layout, std::uint64_t channels, std::uint8_t boost_db) {
  const std::string gain = base::fixed_number_text(std::pow(10.0, boost_db / 20.0), 3);
  std::string filter = "pan=" + layout;
  for (std::uint64_t i = 0; i < channels; ++i) {
    const std::string c = "c" + base::integer_text(i);
    filter += "|" + c + "=" + (i == 2 ? gain + "*" : std::string()) + c;
  }
  return filter;
}

// The layout text a pan filter takes for the dialogue boost: a known layout
// whose third channel is the front centre as it stands, a channel list
// beginning "fl-fr-fc-" as FFmpeg writes one ("FL+FR+FC+..."); none otherwise.
std::optional<std::string> pan_layout(std::string_view layout) {
  if (std::find(std::begin(kCentreLayouts), std::end(kCentreLayouts), layout) != std::end(kCentreLayouts)) {
    return std::string(layout);
  }
  if (layout.substr(0, kCentreChannelList.size()) != kCentreChannelList) return std::nullopt;
  // mpv names the channels of a list in lower case, FFmpeg's pan takes them
  // only in upper case.
  std::string joined(layout);
  for (char& c : joined) {
    if (c == '-') c = '+';
    c = base::ascii_upper(c);
  }
  return joined;
}

}  // namespace

std::optional<std::string> wanted_chain(const std::optional<SoundLayout>& layout, const bridge::Sound& sound) {
  if (!layout) return std::nullopt;
  std::vector<std::string> filters;
  if (sound.dialogue_boost > 0 && layout->channel_count <= kMaxChannels) {
    if (std::optional<std::string> pan = pan_layout(layout->layout)) {
      filters.push_back(pan_filter(*pan, layout->channel_count, sound.dialogue_boost));
    }
  }
  if (sound.night_mode) filters.emplace_back(kNightMode);
  if (filters.empty()) return std::nullopt;
  filters.emplace_back(kLimiter);
  std::string chain = "lavfi=[";
  for (std::size_t i = 0; i < filters.size(); ++i) chain += (i ? "," : "") + filters[i];
  return chain + "]";
}

bool wants_ac3(const std::optional<SoundLayout>& layout, const bridge::Sound& sound, bool refused,
               const std::vector<std::string>& spdif_codecs) {
  if (!layout || !sound.ac3_encode || layout->channel_count < 3 || refused) return false;
  return std::find(spdif_codecs.begin(), spdif_codecs.end(), "ac3") != spdif_codecs.end();
}

std::vector<std::string> split_spdif_codecs(std::string_view text) {
  std::vector<std::string> codecs;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    codecs.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return codecs;
    start = comma + 1;
  }
}

}  // namespace palomerine::core::sound
