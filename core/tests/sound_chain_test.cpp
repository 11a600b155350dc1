// sound_chain_test.cpp: the filter texts of the sound profiles and the
// layouts read from libmpv's audio values.
#include "core/src/sound/sound_chain.h"

#include <gtest/gtest.h>

#include "core/src/embedded/event_loop.h"
#include "core/src/mpv/mpv_client.h"

namespace palomerine::core::sound {
namespace {

using bridge::Sound;

// The fields of `Sound` are boost, night mode and AC-3 encoding. The boost is in decibels on the
// third channel, c2, as a factor of 10^(boost/20): 6 gives 1.995 and 3 gives 1.413. The pan needs
// one term per channel, since a channel without one would be silent; its layout is a name, or a
// list rewritten from "fl-fr" to "FL+FR". The AC-3 flag adds nothing to this chain.
TEST(SoundChain, ChainsForLayoutsAndProfiles) {
  // The limiter stands last in each expected chain, so that it also holds down peaks raised by the
  // boost and by the compressor's makeup gain.
  const std::string limiter = "alimiter=limit=0.891:level=disabled";
  const std::string night = "acompressor=threshold=0.063:ratio=6:attack=5:release=300:makeup=4";
  const struct {
    const char* name;
    std::optional<SoundLayout> layout;
    Sound sound;
    std::optional<std::string> chain;
  } kCases[] = {
      {"5.1, boost 6, night mode", SoundLayout{"5.1", 6}, {6, true, false},
       "lavfi=[pan=5.1|c0=c0|c1=c1|c2=1.995*c2|c3=c3|c4=c4|c5=c5," + night + "," + limiter + "]"},
      {"a channel list, boost 3", SoundLayout{"fl-fr-fc-lfe-sl-sr", 6}, {3, false, false},
       "lavfi=[pan=FL+FR+FC+LFE+SL+SR|c0=c0|c1=c1|c2=1.413*c2|c3=c3|c4=c4|c5=c5," + limiter + "]"},
      {"stereo, boost 6", SoundLayout{"stereo", 2}, {6, false, false}, std::nullopt},
      {"stereo, boost 6, night mode", SoundLayout{"stereo", 2}, {6, true, false},
       "lavfi=[" + night + "," + limiter + "]"},
      {"a centre layout of two channels", SoundLayout{"3.0", 2}, {6, false, false},
       "lavfi=[pan=3.0|c0=c0|c1=c1," + limiter + "]"},
      {"no boost", SoundLayout{"5.1", 6}, {0, false, true}, std::nullopt},
      {"no layout known, night mode", std::nullopt, {6, true, true}, std::nullopt},
      // The largest boost stays a finite number.
      {"boost 255", SoundLayout{"3.0", 3}, {255, false, false},
       "lavfi=[pan=3.0|c0=c0|c1=c1|c2=5623413251903.491*c2," + limiter + "]"},
      // Not a layout any audio has: no filter with a term per claimed channel.
      {"absurd channel count", SoundLayout{"5.1", 1u << 20}, {6, false, false}, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wanted_chain(c.layout, c.sound), c.chain);
  }
}

// Starts from a case where the encoder is wanted, then breaks one condition at a time: channel
// count, output codecs, an earlier refusal, the profile, a known layout. "eac3" in the list does
// not stand in for "ac3", so names are compared whole.
TEST(SoundChain, TheEncoderOnlyForMultichannelAudioTheOutputTakesAsAc3) {
  const std::vector<std::string> ac3_dts = {"ac3", "dts"};
  const Sound on{0, false, true};
  EXPECT_TRUE(wants_ac3(SoundLayout{"5.1", 6}, on, false, ac3_dts));
  EXPECT_FALSE(wants_ac3(SoundLayout{"stereo", 2}, on, false, ac3_dts));
  EXPECT_FALSE(wants_ac3(SoundLayout{"5.1", 6}, on, false, {"dts", "eac3"}));
  EXPECT_FALSE(wants_ac3(SoundLayout{"5.1", 6}, on, true, ac3_dts)) << "refused for this file";
  EXPECT_FALSE(wants_ac3(SoundLayout{"5.1", 6}, Sound{}, false, ac3_dts));
  EXPECT_FALSE(wants_ac3(std::nullopt, on, false, ac3_dts));
  EXPECT_EQ(split_spdif_codecs("ac3,dts"), (std::vector<std::string>{"ac3", "dts"}));
  // Splitting neither trims nor drops parts: an empty text gives one empty name, and " dts" keeps
  // its space. Neither equals a codec's name, so they match nothing later.
  EXPECT_EQ(split_spdif_codecs(""), std::vector<std::string>{""});
  EXPECT_EQ(split_spdif_codecs("ac3, dts,"), (std::vector<std::string>{"ac3", " dts", ""}));
}

// Parses with the function used for mpv's property values, so these tests see the number types it
// yields, such as 6 apart from 6.0.
base::JsonValue json(std::string_view text) { return mpv::parse_property_json(std::string(text), mpv::PropertyKind::Json); }

// There are two sources for a layout: the track's demuxer fields, where passthrough is judged from
// the codec and the spdif list, and the audio parameters, where it shows in the format.
TEST(SoundChain, LayoutsOfTheAudioThatPlays) {
  using embedded::layout_of_audio_params;
  using embedded::layout_of_audio_track;
  const std::vector<std::string> spdif = {"ac3", "dts-hd"};
  EXPECT_EQ(layout_of_audio_track(json(R"({"codec":"aac","demux-channels":"5.1","demux-channel-count":6})"), spdif),
            (SoundLayout{"5.1", 6}));
  // Passed through: nothing to filter.
  EXPECT_EQ(layout_of_audio_track(json(R"({"codec":"ac3","demux-channels":"5.1","demux-channel-count":6})"), spdif),
            std::nullopt);
  // The list names "dts-hd" but not "dts", and a plain DTS track still counts as passed through.
  EXPECT_EQ(layout_of_audio_track(json(R"({"codec":"dts","demux-channels":"5.1","demux-channel-count":6})"), spdif),
            std::nullopt);
  // The count must be an integer; 6.0 gives no layout. A track without a codec gives none either,
  // since it can't be told whether it is passed through.
  EXPECT_EQ(layout_of_audio_track(json(R"({"codec":"aac","demux-channels":"5.1","demux-channel-count":6.0})"), spdif),
            std::nullopt);
  EXPECT_EQ(layout_of_audio_track(json(R"({"demux-channels":"5.1","demux-channel-count":6})"), spdif), std::nullopt);
  EXPECT_EQ(layout_of_audio_track(json("null"), spdif), std::nullopt);
  EXPECT_EQ(layout_of_audio_params(json(R"({"format":"floatp","channels":"stereo","channel-count":2})")),
            (SoundLayout{"stereo", 2}));
  // The two channels here are those of the carrier for the AC-3 data, not of decoded sound, so
  // they must not be taken for a stereo layout.
  EXPECT_EQ(layout_of_audio_params(json(R"({"format":"spdif-ac3","channels":"stereo","channel-count":2})")),
            std::nullopt);
  EXPECT_EQ(layout_of_audio_params(json(R"({"channels":"stereo","channel-count":2})")), std::nullopt);
}

}  // namespace
}  // namespace palomerine::core::sound
