// The subtitle index over the loopback server, whose request log is the
// witness of what a build costs: the first read, then the cues or the moov,
// with the page's headers on every request and within the budgets.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/src/embedded/subtitles/subtitle_index.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"

namespace palomerine::core::embedded {
namespace {

using namespace std::chrono_literals;

std::string built(const std::string& url, const IndexHeaders& headers,
                  std::chrono::steady_clock::duration within = kIndexDeadline) {
  auto index = read_subtitle_index(url, headers, std::chrono::steady_clock::now() + within);
  if (!index.has_value()) return container::container_error_fmt(index.error());
  std::string text;
  for (const auto& ranges : index.value()) text += std::to_string(ranges.size()) + " ";
  return text;
}

TEST(SubtitleIndexNet, ReadsTheTimingTablesOnly) {
  rig::TestHttpServer server;
  const std::string mkv = rig::fixture_path("chapters_subtitles.mkv");
  ASSERT_FALSE(mkv.empty());
  server.serve_file("/v.mkv", mkv);
  const IndexHeaders headers = {{"X-Token", "abc"}};
  EXPECT_EQ(built(server.url("/v.mkv"), headers), "3 1 ");
  const std::vector<rig::RequestRecord> requests = server.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_LE(requests.size(), std::size_t{kIndexRequestBudget});
  EXPECT_EQ(requests[0].range, "bytes=0-262143");
  for (const auto& request : requests) EXPECT_EQ(request.header("X-Token"), "abc");
}

TEST(SubtitleIndexNet, FailuresGiveTheReadersText) {
  rig::TestHttpServer server;
  const std::string mkv = rig::fixture_path("chapters_subtitles.mkv");
  const std::string fragmented = rig::fixture_path("h264_fragmented.mp4");
  ASSERT_FALSE(mkv.empty() || fragmented.empty());
  server.serve_file("/v.mkv", mkv);
  server.serve_file("/f.mp4", fragmented);
  server.serve_body("/text", std::string(1000, 'x'));
  const struct {
    const char* name;
    std::string url;
    const char* text;
  } kCases[] = {
      {"fragmented MP4", server.url("/f.mp4"), "unsupported: fragmented MP4"},
      {"not a video", server.url("/text"), "unsupported: not MP4"},
      {"missing", server.url("/gone.mkv"), "http: range answered 404 Not Found"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(built(c.url, {}), c.text);
  }
  // The deadline passed before the first read could start.
  EXPECT_EQ(built(server.url("/v.mkv"), {}, -1s), "read budget spent");
}

}  // namespace
}  // namespace palomerine::core::embedded
