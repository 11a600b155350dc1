// dovi_media_test.cpp: RPUs made by the test writer inside real 10-bit HEVC
// keyframes. FFmpeg's own HEVC decoder (linked into this test only) parses
// them too and exports what it read as frame side data: our reading must
// agree with it. Then the renderer takes profile 5 keyframes through the
// reshaping path, and leaves profile 8 ones to their base layer.
#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dovi_meta.h>
#include <libavutil/frame.h>
}

#include "tests/rig/fixtures.h"
#include "thumbs/src/dovi_rpu.h"
#include "thumbs/src/renderer.h"
#include "thumbs/tests/foreground_config.h"
#include "thumbs/tests/jpeg_reader.h"
#include "thumbs/tests/rpu_writer.h"

namespace palomerine::thumbs {
namespace {

using testing::TestCoefficient;
using testing::TestPiece;
using testing::TestRpu;

// Makes test keyframes by appending an RPU unit, behind a four-byte start code, to a stored HEVC
// keyframe; an empty RPU leaves the keyframe as it was. The comparison test gives the bare unit to
// parse_dovi_rpu and the whole keyframe to ffmpeg_parse, and expect_same brings both results to
// one number format. The render tests pass such keyframes to a ThumbRenderer, which holds its
// Dolby Vision record from one call to the next, so the order of calls within a test matters.
Bytes keyframe_with_rpu(const std::vector<std::uint8_t>& rpu) {
  const std::string file = rig::read_file(rig::fixture_path("key_hevc10.h265"));
  Bytes out(file.begin(), file.end());
  if (!rpu.empty()) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), rpu.begin(), rpu.end());
  }
  return out;
}

// Holds copies, because the structs they come from lie in the frame's side data and go away with
// the frame.
struct FfmpegRpu {
  AVDOVIRpuDataHeader header;
  AVDOVIDataMapping mapping;
  AVDOVIColorMetadata color;
};

// What FFmpeg's decoder exported for the keyframe, if anything.
std::optional<FfmpegRpu> ffmpeg_parse(const Bytes& keyframe) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_HEVC);
  AVCodecContext* context = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::optional<FfmpegRpu> out;
  if (avcodec_open2(context, codec, nullptr) == 0 && av_new_packet(packet, int(keyframe.size())) == 0) {
    std::copy(keyframe.begin(), keyframe.end(), packet->data);
    // The null packet starts draining. Without it the decoder may hold the single picture back and
    // ask for more input.
    if (avcodec_send_packet(context, packet) == 0 && avcodec_send_packet(context, nullptr) == 0 &&
        avcodec_receive_frame(context, frame) == 0) {
      if (const AVFrameSideData* side = av_frame_get_side_data(frame, AV_FRAME_DATA_DOVI_METADATA)) {
        const auto* metadata = reinterpret_cast<const AVDOVIMetadata*>(side->data);
        out = FfmpegRpu{*av_dovi_get_header(metadata), *av_dovi_get_mapping(metadata), *av_dovi_get_color(metadata)};
      }
    }
  }
  // Failed steps above fall through to here, so the three objects are freed on success and failure
  // alike. The result must be copied out before this point.
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&context);
  return out;
}

void expect_same(const ParsedRpu& ours, const FfmpegRpu& theirs) {
  EXPECT_EQ(ours.bl_bit_depth, theirs.header.bl_bit_depth);
  EXPECT_EQ(ours.format.log2_denominator, theirs.header.coef_log2_denom);
  ASSERT_TRUE(ours.mapping.has_value());
  // Brings a coefficient to FFmpeg's 64-bit fixed-point form. With 23 fraction bits, integer -1
  // and bits 1 << 22 give -8388608 | 4194304 = -4194304, which is -0.5. A float is scaled by 2^32
  // instead.
  auto fixed = [&](const RpuCoefficient& c) {
    return ours.format.ieee_float ? std::int64_t(std::ldexp(double(std::bit_cast<float>(c.bits)), 32))
                                  : std::int64_t(std::uint64_t(c.integer) << ours.format.log2_denominator | c.bits);
  };
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    const RpuComponentMapping& mine = (*ours.mapping)[c];
    const AVDOVIReshapingCurve& curve = theirs.mapping.curves[c];
    ASSERT_EQ(mine.pivots.size(), curve.num_pivots);
    std::uint32_t pivot = 0;
    for (std::size_t i = 0; i < mine.pivots.size(); ++i) {
      // Our pivots are kept as the stored differences while FFmpeg's are running sums, so they are
      // added up here: 64, 200, 300, 459 become 64, 264, 564, 1023. The sum stops at 65535.
      pivot = std::min<std::uint32_t>(pivot + mine.pivots[i], 65535);
      EXPECT_EQ(pivot, curve.pivots[i]);
    }
    for (std::size_t i = 0; i < mine.pieces.size(); ++i) {
      const RpuPiece& piece = mine.pieces[i];
      ASSERT_EQ(piece.is_mmr, curve.mapping_idc[i] == AV_DOVI_MAPPING_MMR);
      if (!piece.is_mmr) {
        // A polynomial of order n has n + 1 coefficients, the constant term included.
        ASSERT_EQ(piece.poly.size(), curve.poly_order[i] + 1u);
        for (std::size_t k = 0; k < piece.poly.size(); ++k) EXPECT_EQ(fixed(piece.poly[k]), curve.poly_coef[i][k]);
      } else {
        ASSERT_EQ(piece.mmr_order, curve.mmr_order[i]);
        EXPECT_EQ(fixed(piece.mmr_constant), curve.mmr_constant[i]);
        for (std::size_t k = 0; k < piece.mmr_coefficients.size(); ++k) {
          // Our list is flat with seven coefficients per order, FFmpeg's is a table: index 9 is
          // row 1, column 2.
          EXPECT_EQ(fixed(piece.mmr_coefficients[k]), curve.mmr_coef[i][k / 7][k % 7]);
        }
      }
    }
  }
  ASSERT_TRUE(ours.display.has_value());
  const DoviNumbers numbers = dovi_numbers(*ours.display);
  for (int i = 0; i < 9; ++i) {
    // The numerators are the integers as stored; the float comparison below also covers the scale
    // that dovi_numbers applies to them.
    EXPECT_EQ(ours.display->ycc_to_rgb[i], theirs.color.ycc_to_rgb_matrix[i].num);
    EXPECT_EQ(ours.display->rgb_to_lms[i], theirs.color.rgb_to_lms_matrix[i].num);
    EXPECT_FLOAT_EQ(numbers[i], float(av_q2d(theirs.color.ycc_to_rgb_matrix[i])));
  }
  // Offsets follow the nine matrix values, at indexes 9 to 11. Later numbers have no counterpart
  // here; the rgb_to_lms integers they depend on are compared above.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(numbers[9 + i], float(av_q2d(theirs.color.ycc_to_rgb_offset[i])));
}

std::vector<TestRpu> sample_rpus() {
  TestRpu mmr = TestRpu::identity();
  mmr.pivots[0] = {64, 200, 300, 459};
  // Four pivots delimit three pieces, so one component mixes a polynomial with MMR of orders 3 and
  // 1. MMR takes seven coefficients per order, hence 21 and 7. Negative integer parts test the
  // sign handling.
  mmr.pieces[0] = {TestPiece{false, 2, false, {{0, 5}, {1, 77}, {-1, 3}}, {}},
                   TestPiece{true, 3, false, std::vector<TestCoefficient>(21, {-2, 9}), {1, 1}},
                   TestPiece{true, 1, false, std::vector<TestCoefficient>(7, {0, 1 << 20}), {0, 0}}};
  mmr.ycc_to_rgb = {9574, 0, 13802, 9574, -1540, -5348, 9574, 17610, 0};
  mmr.offsets = {16777216, 134217728, 134217728};
  mmr.rgb_to_lms = {5845, 9702, 837, 2568, 12256, 1561, 0, 679, 15705};
  TestRpu twelve = TestRpu::identity();
  twelve.bl_bit_depth = 12;
  twelve.log2_denominator = 14;
  // The last pivot moves to 4095, the highest 12-bit code, to match the base layer depth set
  // above.
  for (auto& p : twelve.pivots) p = {0, 4095};
  return {TestRpu::identity(), mmr, twelve};
}

TEST(DoviMedia, OurReadingAgreesWithFfmpegs) {
  // The reference is FFmpeg 5.1's reading; later releases check RPUs more
  // strictly and may export none for these bare test keyframes.
  if (LIBAVCODEC_VERSION_MAJOR != 59) GTEST_SKIP() << "compared with FFmpeg 5.1's reading only";
  for (const TestRpu& rpu : sample_rpus()) {
    const std::vector<std::uint8_t> nal = testing::write_rpu(rpu);
    const std::optional<ParsedRpu> ours = parse_dovi_rpu(nal);
    // An ASSERT, since the dereference below needs a value.
    ASSERT_TRUE(ours.has_value());
    const std::optional<FfmpegRpu> theirs = ffmpeg_parse(keyframe_with_rpu(nal));
    ASSERT_TRUE(theirs.has_value()) << "FFmpeg exported no RPU";
    expect_same(*ours, *theirs);
  }
}

double mean_luma(const Bytes& jpeg) {
  const auto picture = testing::read_jpeg(jpeg);
  double sum = 0;
  for (std::uint8_t y : picture.luma()) sum += y;
  return sum / (picture.width * picture.height);
}

ThumbRenderer renderer_with_profile(std::optional<std::uint8_t> profile) {
  container::MkvVideo video{.pixel_width = 640, .pixel_height = 360, .display_width = 640, .display_height = 360,
                            .matrix_coefficients = 9, .range = 1, .transfer_characteristics = 16, .primaries = 9};
  video.dovi_profile = profile;
  // Profile 8 gets compatibility id 1, another profile gets 0, and without a profile the id stays
  // unset too.
  video.dovi_compat_id = profile ? std::optional<std::uint8_t>(profile == 8 ? 1 : 0) : std::nullopt;
  auto r = make_thumb_renderer(foreground_config(), video, CodecKind::Hevc, 480, 270);
  EXPECT_TRUE(r.has_value());
  return std::move(r).value();
}

TEST(DoviMedia, ProfileFiveIsReshapedAndKeepsItsLastRecord) {
  ThumbRenderer r = renderer_with_profile(5);
  // Before any RPU the picture is converted from its colour description.
  ASSERT_TRUE(render_keyframe(r, keyframe_with_rpu({})).has_value());
  // Profile 5 in the container does not create a record by itself; that takes an RPU.
  EXPECT_FALSE(r.dovi.has_value());

  auto reshaped = render_keyframe(r, keyframe_with_rpu(testing::write_rpu(TestRpu::identity())));
  ASSERT_TRUE(reshaped.has_value()) << thumbs_error_fmt(reshaped.error());
  ASSERT_TRUE(r.dovi.has_value());
  ASSERT_TRUE(r.colour.has_value());
  // The key's type tells which conversion is in use: it now holds the RPU's numbers and not the
  // stream's colour description.
  EXPECT_TRUE(std::holds_alternative<DoviNumbers>(r.colour->key));
  const double mean = mean_luma(reshaped.value());
  // Wide bounds that catch a picture gone almost black or almost white, without fixing exact
  // pixels.
  EXPECT_GT(mean, 16.0);
  EXPECT_LT(mean, 240.0);
  // Kept for the loop below, where equal curves show that the record was neither replaced nor
  // cleared.
  const auto record = r.dovi->curves;

  // A keyframe without an RPU, or with a broken one, keeps the record.
  TestRpu broken = TestRpu::identity();
  broken.corrupt_crc = true;
  // Both keyframes go to the same renderer in turn. A refused RPU must not fail the picture, so
  // rendering has to succeed each time.
  for (const auto& rpu : {std::vector<std::uint8_t>{}, testing::write_rpu(broken)}) {
    ASSERT_TRUE(render_keyframe(r, keyframe_with_rpu(rpu)).has_value());
    ASSERT_TRUE(r.dovi.has_value());
    EXPECT_EQ(r.dovi->curves, record);
  }
}

TEST(DoviMedia, ProfileEightShowsItsBaseLayer) {
  ThumbRenderer plain = renderer_with_profile(std::nullopt);
  ThumbRenderer eight = renderer_with_profile(8);
  const Bytes keyframe = keyframe_with_rpu(testing::write_rpu(TestRpu::identity()));
  auto a = render_keyframe(plain, keyframe);
  auto b = render_keyframe(eight, keyframe);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(eight.dovi.has_value());
  // Both renderers got the same bytes, RPU included, so equal JPEGs show that profile 8 did not
  // let the RPU change the picture.
  EXPECT_EQ(a.value(), b.value());
}

}  // namespace
}  // namespace palomerine::thumbs
