// hls_playlist_test.cpp: master playlists turned into one play address, and
// the attribute lists they are read with.
#include "core/src/youtube/hls_playlist.h"

#include <gtest/gtest.h>

namespace palomerine::core::youtube {
namespace {

// Both renditions are in group "a". A default audio is matched against the content id, here
// "de.3", and not against LANGUAGE: the audio test passes "en.4" to put English first, while "en"
// matches nothing.
constexpr std::string_view kAudioGerman =
    R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",LANGUAGE="de",NAME="Deutsch",YT-EXT-AUDIO-CONTENT-ID="de.3",URI="https://h.example/de.m3u8")";
constexpr std::string_view kAudioEnglish =
    R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",LANGUAGE="en",NAME="English",YT-EXT-AUDIO-CONTENT-ID="en.4",URI="https://h.example/en.m3u8")";

// The text ends in a newline, so variants can be chained with + or put after join(). No #EXTM3U
// line is added, so the cases made of variants alone also show that an address is found without
// that header.
std::string variant(std::string_view attributes, std::string_view uri) {
  return "#EXT-X-STREAM-INF:" + std::string(attributes) + "\n" + std::string(uri) + "\n";
}

// Ends each line, the last one too, so that a variant can be appended directly.
std::string join(std::initializer_list<std::string_view> lines) {
  std::string text = "#EXTM3U\n";
  for (std::string_view line : lines) (text += line) += "\n";
  return text;
}

// Builds the mpv EDL text that is expected. The number between percent signs is the byte length of
// the value after it, which lets a value hold ; or , without ending its entry: Deutsch has 7 bytes
// and is written %7%Deutsch.
std::string edl_with(std::string_view video, std::initializer_list<std::string_view> audio_parts) {
  std::string address = "edl://!no_chapters;%" + std::to_string(video.size()) + "%" + std::string(video);
  for (std::string_view part : audio_parts) {
    // A part brings its own leading semicolon, because it follows codec=aac directly. The order of
    // the parts is the expected order of the audio streams.
    address += ";!new_stream;!no_clip;!delay_open,media_type=audio,codec=aac" + std::string(part);
  }
  return address;
}

// The counts here are written by hand, so changing the language, the title or the address means
// changing its count too.
constexpr std::string_view kGermanPart = ";!track_meta,lang=%2%de,title=%7%Deutsch;%25%https://h.example/de.m3u8";
constexpr std::string_view kEnglishPart = ";!track_meta,lang=%2%en,title=%7%English;%25%https://h.example/en.m3u8";

TEST(HlsPlaylist, TheBestH264VariantIsChosen) {
  // Larger than the 720 variants in both height and bandwidth, so only its codec can make it lose
  // to one of them.
  const std::string hevc_1080 = variant(R"(BANDWIDTH=9000000,RESOLUTION=1920x1080,CODECS="hvc1.2.4.L123")",
                                        "https://h.example/1080.m3u8");
  const std::string avc_720 = variant(R"(BANDWIDTH=3000000,RESOLUTION=1280x720,CODECS="avc1.4d401f")",
                                      "https://h.example/720.m3u8");
  // At equal height the bandwidth decides, 3500000 against 3000000. The next variant ties on both
  // values, and its 720c address must not replace the earlier 720b.
  const std::string avc_720_more = variant(R"(BANDWIDTH=3500000,RESOLUTION=1280x720,CODECS="avc1.4d401f")",
                                           "https://h.example/720b.m3u8");
  const std::string avc_720_same = variant(R"(BANDWIDTH=3500000,RESOLUTION=1280x720,CODECS="avc1.4d401f")",
                                           "https://h.example/720c.m3u8");
  // There is no height to read without an x, yet the variant must stay a candidate.
  const std::string no_x = variant(R"(BANDWIDTH=1,RESOLUTION=1280,CODECS="avc1.4d401f")", "https://h.example/nox.m3u8");
  // The codec is just the four characters avc1 with nothing after them, and BANDWIDTH is left out;
  // neither may rule the variant out.
  const std::string short_codec = variant(R"(RESOLUTION=1x4000,CODECS="avc1")", "https://h.example/avc1.m3u8");
  // An address of nullopt means that no play address is returned. The case that ends in a variant
  // tag has a usable 720 variant before it and still expects nullopt.
  const struct {
    const char* name;
    std::string playlist;
    std::optional<std::string> address;
  } kCases[] = {
      {"not H.264 loses to a smaller H.264", hevc_1080 + avc_720, "https://h.example/720.m3u8"},
      {"equal height: more bandwidth", avc_720 + avc_720_more, "https://h.example/720b.m3u8"},
      {"equal height and bandwidth: the earlier", avc_720_more + avc_720_same, "https://h.example/720b.m3u8"},
      {"no x in the resolution still wins over nothing", hevc_1080 + no_x, "https://h.example/nox.m3u8"},
      {"\"avc1\" alone is long enough", short_codec, "https://h.example/avc1.m3u8"},
      {"no variant at all", join({kAudioGerman}), std::nullopt},
      {"CRLF lines", "#EXTM3U\r\n#EXT-X-STREAM-INF:RESOLUTION=1x2,CODECS=\"avc1.1\"\r\nhttps://h.example/v\r\n",
       "https://h.example/v"},
      {"URI line trimmed", variant(R"(CODECS="avc1.1")", "  https://h.example/v \t"), "https://h.example/v"},
      {"the last line is a variant tag", avc_720 + "#EXT-X-STREAM-INF:CODECS=\"avc1.1\"", std::nullopt},
      // The playlist's addresses go to libmpv as they stand: only https ones.
      {"empty variant URI", variant(R"(CODECS="avc1.1")", "   "), std::nullopt},
      {"plain http variant", variant(R"(CODECS="avc1.1")", "http://h.example/v"), std::nullopt},
      {"relative variant", variant(R"(CODECS="avc1.1")", "v.m3u8"), std::nullopt},
      {"local variant", variant(R"(CODECS="avc1.1")", "file:///etc/passwd"), std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // None of these variants names an AUDIO group, so the expected address is the variant's own
    // URI and not an EDL.
    EXPECT_EQ(hls_play_address(c.playlist, std::nullopt), c.address);
  }
}

TEST(HlsPlaylist, AudioRenditionsAreJoinedDefaultFirst) {
  const std::string with_audio = variant(R"(CODECS="avc1.4d401f,mp4a.40.2",AUDIO="a")", "https://h.example/v.m3u8");
  // Names the same group as with_audio, but with opus in place of mp4a. The result must be
  // nullopt, not the video address without its sound.
  const std::string without_mp4a = variant(R"(CODECS="avc1.4d401f,opus",AUDIO="a")", "https://h.example/v.m3u8");
  const std::string other_group = variant(R"(CODECS="avc1.4d401f,mp4a.40.2",AUDIO="b")", "https://h.example/v.m3u8");
  // Without LANGUAGE and NAME the EDL part must have no !track_meta entry at all, rather than an
  // empty one.
  const std::string plain =
      R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",URI="https://h.example/x.m3u8")";
  // This rendition and the subtitles are passed over and the others still play. The http one
  // differs: it makes the whole result nullopt, even beside the usable German rendition.
  const std::string no_uri = R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",LANGUAGE="fr")";
  const std::string subtitles = R"(#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="a",URI="https://h.example/s.m3u8")";
  const std::string http_audio = R"(#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="a",URI="http://h.example/x.m3u8")";
  const struct {
    const char* name;
    std::string playlist;
    std::optional<std::string> default_audio;
    std::optional<std::string> address;
  } kCases[] = {
      {"playlist order without a default", join({kAudioGerman, kAudioEnglish}) + with_audio, std::nullopt,
       edl_with("https://h.example/v.m3u8", {kGermanPart, kEnglishPart})},
      {"the default first", join({kAudioGerman, kAudioEnglish}) + with_audio, "en.4",
       edl_with("https://h.example/v.m3u8", {kEnglishPart, kGermanPart})},
      {"a default matching nothing", join({kAudioGerman, kAudioEnglish}) + with_audio, "en",
       edl_with("https://h.example/v.m3u8", {kGermanPart, kEnglishPart})},
      {"no language or name: no track meta", join({plain, subtitles, no_uri}) + with_audio, std::nullopt,
       edl_with("https://h.example/v.m3u8", {";%24%https://h.example/x.m3u8"})},
      {"audio codec not AAC", join({kAudioGerman}) + without_mp4a, std::nullopt, std::nullopt},
      {"no rendition with a URI in the group", join({kAudioGerman, no_uri}) + other_group, std::nullopt,
       std::nullopt},
      {"a rendition not on https", join({kAudioGerman, http_audio}) + with_audio, std::nullopt, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hls_play_address(c.playlist, c.default_audio), c.address);
  }
}

TEST(HlsPlaylist, AttributeListsKeepQuotedCommasAndOrder) {
  using Pairs = HlsAttributes;
  // Pairs are compared in order, with duplicates kept. A missing closing quote lets the value run
  // to the end, a closing quote ends the value even with no comma after it, a piece without = is
  // dropped, and spaces stay part of names and values.
  const struct {
    const char* text;
    Pairs pairs;
  } kCases[] = {
      {R"(CODECS="avc1.4d401f,mp4a.40.2",AUDIO="a")", {{"CODECS", "avc1.4d401f,mp4a.40.2"}, {"AUDIO", "a"}}},
      {"BANDWIDTH=1,RESOLUTION=2x3", {{"BANDWIDTH", "1"}, {"RESOLUTION", "2x3"}}},
      {R"(NAME="open ended)", {{"NAME", "open ended"}}},
      {R"(A="x"B=2)", {{"A", "x"}, {"B", "2"}}},
      {"A=1,trailing words", {{"A", "1"}}},
      {" A = 1 ,A=2", {{" A ", " 1 "}, {"A", "2"}}},
      {"", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_hls_attributes(c.text), c.pairs);
  }
  // The lookup returns the first value of a name that is given twice.
  EXPECT_EQ(hls_attribute(parse_hls_attributes("A=1,A=2"), "A"), "1");
  // The count is in UTF-8 bytes: ñ takes two, so the seven letters of Español give 8. The language
  // comes before the title although NAME is first in the list.
  EXPECT_EQ(track_meta_items(parse_hls_attributes(R"(NAME="Español",LANGUAGE="es")")),
            (std::vector<std::string>{"lang=%2%es", "title=%8%Español"}));
}

}  // namespace
}  // namespace palomerine::core::youtube
