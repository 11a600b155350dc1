// The fetch workers' own arithmetic: packets with start codes and the
// adapting size estimate.
#include "thumbs/src/fetch_worker.h"

#include <gtest/gtest.h>

namespace palomerine::thumbs {
namespace {

// Renders the packet as decimal bytes, each followed by a space, or as the error's text, so one
// string per case can state either outcome.
std::string packet_text(std::uint8_t nal_length_size, Bytes frame) {
  // The 0xAA in the setup is the 170 that opens each good packet below, even when no unit follows.
  const CodecSetup codec{CodecKind::Avc, {0xAA}, nal_length_size};
  auto packet = make_packet(codec, frame);
  if (!packet.has_value()) return thumbs_error_fmt(packet.error());
  std::string text;
  for (auto b : packet.value()) text += std::to_string(b) + " ";
  return text;
}

TEST(FetchWorker, PacketsPutStartCodesInPlaceOfNalLengths) {
  const struct {
    const char* name;
    // With width 0 there are no lengths to replace, and the frame follows the setup byte
    // unchanged.
    std::uint8_t width;
    Bytes frame;
    // For {0, 1, 5, 0} with width 2, the length 1 takes the 5; the single byte left is too short
    // for another length and is dropped.
    const char* packet;
  } kCases[] = {
      {"two units, 4-byte lengths", 4, {0, 0, 0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 3, 6, 7, 8},
       "170 0 0 0 1 1 2 3 4 5 0 0 0 1 6 7 8 "},
      {"1-byte lengths", 1, {2, 9, 9, 1, 7}, "170 0 0 0 1 9 9 0 0 0 1 7 "},
      {"2-byte lengths, trailing byte ignored", 2, {0, 1, 5, 0}, "170 0 0 0 1 5 "},
      {"frame shorter than a length", 4, {0, 0}, "170 "},
      {"empty unit", 4, {0, 0, 0, 0}, "170 0 0 0 1 "},
      {"length past the end", 4, {0, 0, 0, 9, 1, 2, 3, 4, 5}, "decode: NAL past the end of the frame"},
      {"huge length", 4, {0xFF, 0xFF, 0xFF, 0xFF, 1}, "decode: NAL past the end of the frame"},
      {"passed as it is", 0, {0, 0, 0, 9, 1}, "170 0 0 0 9 1 "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(packet_text(c.width, c.frame), c.packet);
  }
}

TEST(FetchWorker, TheEstimateFollowsTheSizesRead) {
  FetchWorker worker;
  worker.size_estimate = 98'304;
  adapt_size_estimate(worker, 200'000);
  // 200'000 × 5 / 4. The same sum for 150'000 gives 187'500, which is lower, so the next call
  // changes nothing.
  EXPECT_EQ(worker.size_estimate, 250'000u);
  adapt_size_estimate(worker, 150'000);
  EXPECT_EQ(worker.size_estimate, 250'000u);  // never lowered while few are known

  FetchWorker four;
  four.size_estimate = 98'304;
  for (std::uint64_t size : {100, 200, 300, 400}) adapt_size_estimate(four, size);
  EXPECT_EQ(four.size_estimate, 560u);  // 400 × 7 / 5: it may go down

  // Only the last 32 sizes count.
  for (int i = 0; i < 32; ++i) adapt_size_estimate(four, 1000);
  // 36 sizes went in, so the first four have dropped out.
  EXPECT_EQ(four.recent_sizes.size(), kRecentSizes);
  EXPECT_EQ(four.size_estimate, 1400u);
}

}  // namespace
}  // namespace palomerine::thumbs
