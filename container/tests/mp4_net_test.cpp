// The MP4 reader over HTTP against the loopback test server: what its request
// log shows a video costs to open.
#include <gtest/gtest.h>

#include "container/src/mp4.h"
#include "container/tests/mp4_builder.h"
#include "container/tests/mp4_probe.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"

namespace palomerine::container {
namespace {

using namespace mp4_test;
using rig::TestHttpServer;

TEST(Mp4Net, RequestsToOpenAVideo) {
  const struct {
    const char* fixture;
    std::size_t requests;
  } kCases[] = {
      // The moov lies inside the first 256 KiB.
      {"h264_aac_faststart.mp4", 1},
      // The first read, the header behind the mdat, the moov.
      {"h264_aac.mp4", 3},
  };
  TestHttpServer server;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = rig::fixture_path(c.fixture);
    const std::string url_path = std::string("/") + c.fixture;
    server.serve_file(url_path, path);
    auto remote = open_mp4(server.url(url_path));
    ASSERT_TRUE(remote.has_value()) << container_error_fmt(remote.error());
    EXPECT_EQ(server.requests_for(url_path).size(), c.requests);
    auto local = open_mp4(path);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(remote.value().keyframes, local.value().keyframes);
    EXPECT_EQ(remote.value().track, local.value().track);
  }
}

// Tiny boxes past the first read would each cost a request; the walk gives up
// after a few dozen.
TEST(Mp4Net, TinyBoxesCostBoundedRequests) {
  // Past the first 256 KiB, so that no header comes from the window.
  Bytes file = cat({make_ftyp(), box("mdat", Bytes(300'000, 0))});
  for (int i = 0; i < 100'000; ++i) {
    const Bytes free = header(8, "free");
    file.insert(file.end(), free.begin(), free.end());
  }
  TestHttpServer server;
  server.serve_body("/tiny.mp4", std::string(file.begin(), file.end()));
  auto read = open_mp4(server.url("/tiny.mp4"));
  EXPECT_EQ(read.has_value() ? "no error" : container_error_fmt(read.error()), "unsupported: too many top-level boxes");
  const std::size_t requests = server.requests_for("/tiny.mp4").size();
  EXPECT_GT(requests, 10u) << requests;
  EXPECT_LE(requests, 65u);  // the first read and 64 headers
}

}  // namespace
}  // namespace palomerine::container
