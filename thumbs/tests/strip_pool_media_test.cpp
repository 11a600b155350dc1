// strip_pool_media_test.cpp: HEVC keyframes of several slices rendered
// through the strip workers, against the same keyframes decoded whole and
// ffmpeg's own decode; the workers' life.
#include "thumbs/src/strip_pool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/rig/fixtures.h"
#include "tests/rig/process.h"
#include "tests/rig/temp_dir.h"
#include "thumbs/src/renderer.h"
#include "thumbs/tests/foreground_config.h"
#include "thumbs/tests/jpeg_reader.h"
#include "thumbs/tests/sliced_hevc.h"

namespace palomerine::thumbs {
namespace {

using testing::Bytes;
using namespace std::chrono_literals;

Bytes fixture(const char* name) {
  const std::string file = rig::read_file(rig::fixture_path(name));
  return Bytes(file.begin(), file.end());
}

// The last argument gives the block row where each strip begins, so the strips span 5, 4 and 4
// rows and the last takes what remains; a split into even parts would not fit.
Bytes four_slices() {
  return testing::join_strips(fixture("sliced_whole.h265"),
                              {fixture("sliced_strip0.h265"), fixture("sliced_strip1.h265"),
                               fixture("sliced_strip2.h265"), fixture("sliced_strip3.h265")},
                              {0, 5, 9, 13});
}

// 640x360, 10-bit, SAO on, three slices at block rows 0, 2 and 4.
Bytes three_slices_10bit() {
  return testing::join_strips(fixture("sliced10_whole.h265"),
                              {fixture("sliced10_strip0.h265"), fixture("sliced10_strip1.h265"),
                               fixture("sliced10_strip2.h265")},
                              {0, 2, 4});
}

// `strips` chooses the path: the tests below find a pool with 2 and none with 1. Both test sizes
// end at 480x270, a 4:1 reduction of 1920x1080 and 4:3 of 640x360. The check is an EXPECT because
// gtest's ASSERT macros can only leave a function that returns void.
ThumbRenderer renderer_for(std::uint64_t width, std::uint64_t height, std::uint64_t strips) {
  const container::MkvVideo video{.pixel_width = width, .pixel_height = height, .display_width = width,
                                  .display_height = height};
  ThumbsConfig config = foreground_config();
  config.strips = strips;
  auto r = make_thumb_renderer(config, video, CodecKind::Hevc, 480, 270);
  EXPECT_TRUE(r.has_value());
  return std::move(r).value();
}

// The threads of this process named "thumbs-strip", once there are
// `expected`: a thread takes its name just after it starts, and leaves the
// system's list just after its join returns. The count seen last otherwise.
int strip_threads(int expected) {
  // Up to 500 looks, 10 ms apart, make a limit of about 5 s. Waiting for 0 works the same way and
  // returns at once when no worker is left.
  int count = 0;
  for (int attempt = 0; attempt < 500; ++attempt) {
    count = 0;
    std::error_code ec;
    // With `ec`, a folder that cannot be opened gives an empty range instead of an exception.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::string name;
      // A thread may end between the listing and this read; the name then stays empty and is not
      // counted. getline also drops the newline that ends the kernel's comm file.
      std::getline(std::ifstream(task.path() / "comm"), name);
      count += name == "thumbs-strip";
    }
    if (count == expected) break;
    std::this_thread::sleep_for(10ms);
  }
  return count;
}

TEST(StripPoolMedia, StripThumbnailsEqualTheWholeDecode) {
  const struct {
    const char* name;
    Bytes keyframe;
    std::uint64_t width, height;
    std::size_t strips;
  } kCases[] = {
      {"1080p, four slices", four_slices(), 1920, 1080, 4},
      {"360p 10-bit with SAO, three slices", three_slices_10bit(), 640, 360, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<HevcSplit> split = split_hevc_keyframe(c.keyframe);
    ASSERT_TRUE(split.has_value());
    ASSERT_EQ(split->strips.size(), c.strips);

    ThumbRenderer parallel = renderer_for(c.width, c.height, 2);
    auto ours = render_keyframe(parallel, c.keyframe);
    ASSERT_TRUE(ours.has_value()) << thumbs_error_fmt(ours.error());
    // These two checks prove which path ran. If the renderer had decoded the keyframe whole, the
    // comparison below would hold without testing the strips.
    ASSERT_TRUE(parallel.pool.has_value());
    EXPECT_FALSE(parallel.decoder.has_value()) << "the strips needed no whole decoder";

    ThumbRenderer whole = renderer_for(c.width, c.height, 1);
    auto reference = render_keyframe(whole, c.keyframe);
    ASSERT_TRUE(reference.has_value()) << thumbs_error_fmt(reference.error());
    EXPECT_FALSE(whole.pool.has_value());

    const testing::DecodedJpeg a = testing::read_jpeg(ours.value());
    const testing::DecodedJpeg b = testing::read_jpeg(reference.value());
    ASSERT_EQ(a.width, 480u);
    ASSERT_EQ(a.height, 270u);
    // Asserted before the loop, which indexes both arrays by the length of `a`.
    ASSERT_EQ(a.ycbcr.size(), b.ycbcr.size());
    int worst = 0;
    // As ints, a lower sample gives a negative difference for abs to fold: 99 against 101 is 2,
    // over the limit of 1. The worst sample decides, so a bad seam cannot be averaged away.
    for (std::size_t i = 0; i < a.ycbcr.size(); ++i) worst = std::max(worst, std::abs(int(a.ycbcr[i]) - int(b.ycbcr[i])));
    EXPECT_LE(worst, 1);
  }
}

// Every output pixel of every plane receives its n x n samples exactly once:
// with the in-loop filters skipped both ways, the sums equal those of the
// picture decoded whole.
TEST(StripPoolMedia, TwoWorkersShareFourStripsIntoTheWholeSums) {
  const Bytes keyframe = four_slices();
  // Not const, so that the strips can be moved into run(); the whole decode below reads `keyframe`
  // itself.
  std::optional<HevcSplit> split = split_hevc_keyframe(keyframe);
  ASSERT_TRUE(split.has_value());
  auto pool = StripPool::start(2, /*low_priority=*/false);
  ASSERT_TRUE(pool.has_value()) << pool.error();
  EXPECT_EQ(strip_threads(2), 2);
  auto strips = pool.value().run(std::move(*split), 480, 270, 2);
  ASSERT_TRUE(strips.has_value()) << strips.error();

  auto decoder = Decoder::open("hevc", {.threads = 1, .skip_loop_filter = true, .fast = false});
  ASSERT_TRUE(decoder.has_value()) << decoder.error();
  auto frame = decoder.value().decode(keyframe);
  ASSERT_TRUE(frame.has_value()) << frame.error();
  const DecodedFrame& f = *frame.value();
  ASSERT_EQ(f.width, 1920);
  ASSERT_EQ(f.height, 1080);
  // 1920/480 and 1080/270 are both 4, so a luma output pixel sums 4 x 4 = 16 samples. The output
  // size and the last argument must match those given to run(), or the sums are not comparable.
  BoxScaler whole = setup_scaler({1920, 1080, 0, 0, 1, 1}, 480, 270, 2);
  // False means success here. All 1080 rows go in with one call, so the reference has no seams.
  ASSERT_FALSE(convert_frame(whole, f, 0, 1080));
  for (int p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    // Sums are compared before any division, so equality is exact: a row missed or added twice at
    // a seam shows even where rounding would hide it.
    EXPECT_EQ(strips.value().planes[p].sums, whole.planes[p].sums);
  }
}

TEST(StripPoolMedia, ThumbnailsMatchFfmpegsAreaScaledDecode) {
  const Bytes keyframe = four_slices();
  ThumbRenderer r = renderer_for(1920, 1080, 2);
  auto jpeg = render_keyframe(r, keyframe);
  ASSERT_TRUE(jpeg.has_value()) << thumbs_error_fmt(jpeg.error());
  ASSERT_TRUE(r.pool.has_value());
  const std::vector<std::uint8_t> ours = testing::read_jpeg(jpeg.value()).luma();

  rig::TempDir dir;
  const auto path = dir.write("joined.h265", std::string_view(reinterpret_cast<const char*>(keyframe.data()), keyframe.size()));
  const rig::CommandResult theirs = rig::run_command(
      {"ffmpeg", "-nostdin", "-v", "error", "-f", "hevc", "-i", path.string(), "-vf",
       "scale=480:270:flags=area:in_color_matrix=bt709:in_range=tv", "-pix_fmt", "rgb24", "-f", "rawvideo", "-"},
      60s);
  ASSERT_TRUE(theirs.ok()) << rig::describe_command({"ffmpeg"}, theirs);
  // Raw rgb24 has three bytes per pixel and no header: 480 x 270 x 3 = 388,800 bytes. The loop
  // below relies on this size.
  ASSERT_EQ(theirs.out.size(), ours.size() * 3);
  double sum = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // Plain char may be signed, so without the cast a byte above 127 could be read as negative.
    const auto* p = reinterpret_cast<const std::uint8_t*>(theirs.out.data()) + i * 3;
    // JPEG luma uses these BT.601 weights at full range, whatever matrix the video had, so
    // ffmpeg's RGB is brought to the same scale before comparing.
    const double luma = std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]);
    sum += (ours[i] - luma) * (ours[i] - luma);
  }
  // The floor of 1e-9 keeps identical pictures from dividing by zero. The 35 dB limit allows a
  // mean squared error of about 20.6, or some 4.5 levels per pixel.
  const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(sum / ours.size(), 1e-9));
  EXPECT_GE(psnr, 35.0);
}

TEST(StripPoolMedia, WorkersComeWithSplitKeyframesAndGoWhenIdle) {
  const Bytes keyframe = four_slices();
  ThumbRenderer r = renderer_for(1920, 1080, 2);
  // Making a renderer starts no workers. The count covers the whole process, so this also needs
  // any pool of an earlier test to be joined already.
  ASSERT_EQ(strip_threads(0), 0);

  // A keyframe of one slice is decoded whole: no workers.
  ASSERT_TRUE(render_keyframe(r, fixture("sliced_whole.h265")).has_value());
  EXPECT_FALSE(r.pool.has_value());
  EXPECT_EQ(strip_threads(0), 0);

  ASSERT_TRUE(render_keyframe(r, keyframe).has_value());
  ASSERT_TRUE(r.pool.has_value());
  EXPECT_EQ(r.pool->worker_count(), 2u);
  EXPECT_EQ(strip_threads(2), 2);
  EXPECT_TRUE(holds_idle_resources(r));

  release_idle(r);
  EXPECT_FALSE(r.pool.has_value());
  EXPECT_FALSE(holds_idle_resources(r));
  EXPECT_EQ(strip_threads(0), 0);

  ASSERT_TRUE(render_keyframe(r, keyframe).has_value());
  EXPECT_EQ(strip_threads(2), 2) << "the next split keyframe starts new workers";
  { ThumbRenderer dropped = std::move(r); }
  // The pool moved into `dropped`, whose scope has closed. `r` is still alive here, so workers
  // left with it would still be counted.
  EXPECT_EQ(strip_threads(0), 0) << "the renderer's end joins them";
}

// A strip that does not decode fails its keyframe only; the pool and its
// workers go on, and shutting down waits for the abandoned strips.
TEST(StripPoolMedia, ACorruptStripFailsItsKeyframeOnly) {
  const Bytes keyframe = four_slices();
  auto pool = StripPool::start(2, /*low_priority=*/false);
  ASSERT_TRUE(pool.has_value()) << pool.error();
  std::optional<HevcSplit> broken = split_hevc_keyframe(keyframe);
  ASSERT_TRUE(broken.has_value());
  // Repeated 0x5a bytes contain no zero, hence no start code and no unit to decode. The other
  // three strips stay intact.
  broken->strips[0].packet.assign(2000, 0x5a);
  auto failed = pool.value().run(std::move(*broken), 480, 270, 2);
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(failed.error().empty());

  // The same pool must take this intact keyframe. The optional is dereferenced unchecked because
  // the same bytes were split successfully above.
  auto next = pool.value().run(*split_hevc_keyframe(keyframe), 480, 270, 2);
  EXPECT_TRUE(next.has_value()) << next.error();

  std::optional<HevcSplit> again = split_hevc_keyframe(keyframe);
  // This time the last strip is bad, and the pool is destroyed right after the failure with no
  // good keyframe in between.
  again->strips[3].packet.assign(100, 0x5a);
  EXPECT_FALSE(pool.value().run(std::move(*again), 480, 270, 2).has_value());
  { StripPool gone = std::move(pool).value(); }
  EXPECT_EQ(strip_threads(0), 0);
}

}  // namespace
}  // namespace palomerine::thumbs
