// The codec set-up of a track: decoder choice, parameter sets, NAL widths.
#include "thumbs/src/codec_setup.h"

#include <gtest/gtest.h>

namespace palomerine::thumbs {
namespace {

// Sets just the id and the private record and leaves the other track fields at their defaults, so
// a case turns on these two alone.
container::MkvTrack track_of(std::string codec_id, Bytes codec_private) {
  container::MkvTrack track;
  track.codec_id = std::move(codec_id);
  track.codec_private = std::move(codec_private);
  return track;
}

// Flattens either result into one comparable string. The kind is printed as its enum number, so
// reordering that enum breaks the expectations; each prefix byte is decimal with a space after it,
// hence the space before "]".
std::string outcome(const container::MkvTrack& track) {
  auto setup = make_codec_setup(track);
  if (!setup.has_value()) return thumbs_error_fmt(setup.error());
  std::string text = std::to_string(static_cast<int>(setup.value().kind)) + " L" +
                     std::to_string(setup.value().nal_length_size) + " [";
  for (auto b : setup.value().prefix) text += std::to_string(b) + " ";
  return text + "]";
}

// The low two bits of avcC byte 4 plus one give the length size: 0xFF gives 4, 0xFD gives 2. The
// start code stays 0 0 0 1 either way. A record that is too short or of version 0 yields no prefix
// and no error, while one cut inside its parameter sets fails.
TEST(CodecSetup, ChoosesTheDecoderAndPrefixByCodecId) {
  const struct {
    const char* name;
    const char* codec_id;
    Bytes record;
    const char* outcome;
  } kCases[] = {
      // avcC: version 1, profile, compat, level, 0xFF (4-byte lengths), 1 SPS
      // of 2 bytes, 1 PPS of 1 byte.
      {"avc", "V_MPEG4/ISO/AVC", {1, 100, 0, 40, 0xFF, 0xE1, 0, 2, 0x67, 0x42, 1, 0, 1, 0x68},
       "0 L4 [0 0 0 1 103 66 0 0 0 1 104 ]"},
      {"avc, 2-byte lengths, no PPS byte", "V_MPEG4/ISO/AVC", {1, 100, 0, 40, 0xFD, 0xE1, 0, 1, 0x67},
       "0 L2 [0 0 0 1 103 ]"},
      {"avc record of 6 bytes", "V_MPEG4/ISO/AVC", {1, 100, 0, 40, 0xFF, 0xE1}, "0 L0 []"},
      {"avc version 0", "V_MPEG4/ISO/AVC", {0, 100, 0, 40, 0xFF, 0xE1, 0, 1, 0x67}, "0 L0 []"},
      {"avc SPS past the end", "V_MPEG4/ISO/AVC", {1, 100, 0, 40, 0xFF, 0xE1, 0, 5, 0x67}, "decode: short avcC"},
      {"avc PPS count past the end", "V_MPEG4/ISO/AVC", {1, 100, 0, 40, 0xFF, 0xE0, 2, 0, 1, 0x68},
       "decode: short avcC"},
      {"av1", "V_AV1", {0x81, 0, 0, 0, 0x0A, 0x0B}, "2 L0 [10 11 ]"},
      {"av1 without OBUs", "V_AV1", {0x81, 0, 0, 0}, "2 L0 []"},
      {"vp9", "V_VP9", {1, 2}, "3 L0 []"},
      {"mpeg2", "V_MPEG2", {0, 0, 1, 0xB3}, "4 L0 [0 0 1 179 ]"},
      {"mpeg1 decodes as mpeg2", "V_MPEG1", {}, "4 L0 []"},
      {"unknown", "V_MPEG4/ISO/ASP", {}, "decode: codec V_MPEG4/ISO/ASP"},
      {"case matters", "v_vp9", {}, "decode: codec v_vp9"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outcome(track_of(c.codec_id, c.record)), c.outcome);
  }
}

TEST(CodecSetup, HevcTakesEveryUnitOfEveryArray) {
  Bytes record(21, 0);
  record.push_back(0x0F);  // byte 21: 4-byte lengths
  record.push_back(2);     // two arrays
  for (std::uint8_t type : {32, 33}) {
    // One array: the type, a 16-bit unit count of 1, a 16-bit length of 2, then the unit. Its
    // first byte is the type shifted left by one, so 32 gives 64 and 33 gives 66.
    record.insert(record.end(), {type, 0, 1, 0, 2, static_cast<std::uint8_t>(type * 2), 1});
  }
  EXPECT_EQ(outcome(track_of("V_MPEGH/ISO/HEVC", record)), "1 L4 [0 0 0 1 64 1 0 0 0 1 66 1 ]");

  Bytes cut = record;
  // The last unit still declares 2 bytes but has 1 left.
  cut.resize(cut.size() - 1);
  EXPECT_EQ(outcome(track_of("V_MPEGH/ISO/HEVC", cut)), "decode: short hvcC");
  // Ends after the first array's type byte, before its unit count.
  Bytes array_header_cut(record.begin(), record.begin() + 24);
  EXPECT_EQ(outcome(track_of("V_MPEGH/ISO/HEVC", array_header_cut)), "decode: short hvcC");
  // One byte short of the 23 before the arrays: accepted as having no parameter sets, with length
  // size 0.
  EXPECT_EQ(outcome(track_of("V_MPEGH/ISO/HEVC", Bytes(22, 0))), "1 L0 []");
}

}  // namespace
}  // namespace palomerine::thumbs
