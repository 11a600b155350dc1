// The Matroska reader over the loopback HTTP server: what opening costs in
// requests, the same results as from the local file, and hostile sizes when
// the server keeps the file's total size to itself.
#include <algorithm>

#include <gtest/gtest.h>

#include "container/src/mkv_cues.h"
#include "container/src/mkv_layout.h"
#include "container/tests/ebml_builder.h"
#include "container/tests/mkv_files.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"

namespace palomerine::container {
namespace {

using test::cat;
using test::el;

constexpr const char* kFixtures[] = {"h264_aac.mkv", "hevc.mkv",           "vp9_opus.mkv",
                                     "av1.mkv",      "h264_languages.mkv", "mkvmerge.mkv"};

Source remote(const std::string& url) {
  auto source = open_source(url, {});
  EXPECT_TRUE(source.has_value());
  return std::move(source).value();
}

TEST(MkvNet, OpeningATypicalFileCostsAtMostThreeRequests) {
  rig::TestHttpServer server;
  for (const char* name : kFixtures) {
    SCOPED_TRACE(name);
    const std::string path = rig::fixture_path(name);
    ASSERT_FALSE(path.empty());
    server.serve_file("/" + std::string(name), path);
    server.clear_requests();

    Source source = remote(server.url(name));
    auto layout = open_mkv(source);
    ASSERT_TRUE(layout.has_value()) << container_error_fmt(layout.error());
    const auto opening = server.requests();
    EXPECT_LE(opening.size(), 3u);
    EXPECT_EQ(opening.size(), source.requests_made);
    EXPECT_EQ(opening.front().range, "bytes=0-262143");

    // The index then costs at most two more.
    auto cues = read_mkv_cues(layout.value(), source);
    ASSERT_TRUE(cues.has_value()) << container_error_fmt(cues.error());
    EXPECT_LE(server.requests().size() - opening.size(), 2u);

    // The same as from the local file.
    Source local = test::local_source(path);
    auto local_layout = open_mkv(local);
    ASSERT_TRUE(local_layout.has_value());
    auto local_cues = read_mkv_cues(local_layout.value(), local);
    ASSERT_TRUE(local_cues.has_value());
    EXPECT_EQ(layout.value().tracks, local_layout.value().tracks);
    EXPECT_EQ(layout.value().duration_ms, local_layout.value().duration_ms);
    ASSERT_EQ(cues.value().size(), local_cues.value().size());
    for (std::size_t i = 0; i < cues.value().size(); ++i) {
      EXPECT_EQ(cues.value()[i].cluster_position, local_cues.value()[i].cluster_position);
      EXPECT_EQ(cues.value()[i].time, local_cues.value()[i].time);
    }

    // A keyframe near the start of its Cluster costs at most one request
    // (none when the last read happens to hold it).
    const CueEntry& first = cues.value().front();
    const std::size_t before = server.requests().size();
    const auto& tracks = layout.value().tracks;
    const auto track =
        std::find_if(tracks.begin(), tracks.end(), [&](const MkvTrack& t) { return t.number == first.track; });
    ASSERT_NE(track, tracks.end());
    auto frame = test::read_block_at_cue(source, *track, first);
    ASSERT_TRUE(frame.has_value()) << container_error_fmt(frame.error());
    EXPECT_LE(server.requests().size() - before, 1u);
  }
}

// Files of 1 MiB: Tracks 100 KiB in that claim 2^56 - 2 bytes, and a SeekHead
// in the probe that links itself 15,000 times. The server gives no total
// size, so nothing clamps what the reader would ask for.
TEST(MkvNet, HostileSizesCostNoFurtherRequests) {
  const Bytes huge_tracks = {0x16, 0x54, 0xAE, 0x6B, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE};
  Bytes file = test::mkv_file({el(0x1549A966, Bytes{}), el(0xEC, Bytes(100'000, 0)), huge_tracks});
  file.resize(1 << 20, 0x55);
  Bytes entries;
  const Bytes self = el(0x4DBB, {el(0x53AB, Bytes{0x11, 0x4D, 0x9B, 0x74}), test::uint_el(0x53AC, 0)});
  for (int i = 0; i < 15'000; ++i) entries.insert(entries.end(), self.begin(), self.end());
  Bytes self_linking = test::mkv_file({el(0x114D9B74, entries)});
  self_linking.resize(1 << 20, 0x55);

  const struct {
    const char* name;
    const Bytes& file;
    const char* error;
  } kCases[] = {
      {"/huge.mkv", file, "unsupported: element larger than 16 MiB"},
      {"/self.mkv", self_linking, "malformed seek head"},
  };
  rig::TestHttpServer server;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    server.serve_body(c.name, std::string(c.file.begin(), c.file.end()));
    server.behave(c.name, {.headers = {{"Content-Range", "bytes 0-262143/*"}}});
    server.clear_requests();
    Source source = remote(server.url(c.name));
    auto layout = open_mkv(source);
    ASSERT_FALSE(layout.has_value());
    EXPECT_EQ(container_error_fmt(layout.error()), c.error);
    EXPECT_FALSE(source.known_size.has_value());
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

}  // namespace
}  // namespace palomerine::container
