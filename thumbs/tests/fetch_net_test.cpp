// Opening and fetching over the loopback server, whose request log is the
// witness: what opening costs, one range request per keyframe, files whose
// cues lack relative positions, and a keyframe that fails while the next
// one still works.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "container/src/ebml.h"
#include "container/src/mkv_ids.h"
#include "container/src/mkv_layout.h"
#include "tests/rig/captured_log.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "thumbs/src/fetch_worker.h"
#include "thumbs/src/open_video.h"

namespace palomerine::thumbs {
namespace {

using namespace std::chrono_literals;

VideoOpening open_or_fail(const std::string& location) {
  auto opening = open_video(location, ThumbsConfig{});
  EXPECT_TRUE(opening.has_value()) << thumbs_error_fmt(opening.error());
  return std::move(opening).value();
}

// The worker gets its own copy of the video and a fresh session, so changes to `opening.video`
// reach it only if made before this call. The source comes separately: a caller can pass a clone,
// or move the opening's own, and still read the rest of `opening` afterwards.
FetchWorker worker_for(VideoOpening& opening, container::Source source) {
  return FetchWorker{std::move(source), opening.codec, std::make_shared<const OpenedVideo>(opening.video),
                     std::make_shared<Session>(), opening.size_estimate, {}};
}

TEST(FetchNet, OpeningIsCheapAndEachKeyframeTakesOneRangeRequest) {
  const struct {
    const char* fixture;
    std::size_t most_opening_requests;
  } kCases[] = {
      {"h264_aac.mkv", 3}, {"hevc.mkv", 3}, {"mkvmerge.mkv", 3}, {"h264_aac.mp4", 4}, {"h264_aac_faststart.mp4", 4},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fixture);
    rig::TestHttpServer server;
    server.serve_file("/v", rig::fixture_path(c.fixture));
    VideoOpening opening = open_or_fail(server.url("/v"));
    EXPECT_LE(server.requests().size(), c.most_opening_requests);

    // The worker reads through a clone and the opening keeps its own source. Requests made up to
    // here do not count below, since the log is cleared before each fetch.
    auto copy = container::source_clone(opening.source);
    ASSERT_TRUE(copy.has_value());
    FetchWorker worker = worker_for(opening, std::move(copy).value());
    for (std::size_t i = 0; i < opening.video.keyframes.size(); ++i) {
      SCOPED_TRACE(i);
      server.clear_requests();
      auto packet = fetch_keyframe(worker, i);
      ASSERT_TRUE(packet.has_value()) << thumbs_error_fmt(packet.error());
      EXPECT_EQ(server.requests().size(), 1u);
    }
  }
}

// The file with every CueRelativePosition turned into a Void element of the
// same size: cues that only name their cluster.
std::string without_relative_positions(const std::string& path) {
  auto source = container::open_source(path, {});
  auto layout = container::open_mkv(source.value());
  std::uint64_t cues_at = 0;
  for (const auto& seek : layout.value().seeks) {
    if (seek.id == container::mkv_id::kCues) cues_at = seek.position;
  }
  auto cues = container::read_element(source.value(), cues_at, 32 << 20);
  std::string bytes = rig::read_file(path);
  // An EBML header here is at most 12 bytes, a 4-byte id and an 8-byte size, so 16 bytes hold it
  // whole. Its length leads from the element's start to its body.
  const auto cues_header = container::decode_element_header(
      container::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()) + cues_at, 16), 0);
  const std::uint64_t body_at = cues_at + cues_header->header_length;
  // Absolute positions: the body's, plus how far into it a child starts.
  const container::ByteView cues_body = cues.value().body;
  container::ChildScan points(cues_body);
  while (auto point = points.next()) {
    // The pointer difference is the point's place in the body read above; adding body_at makes it
    // a place in the file. With the Cues body at 1005 and the point's own body 2 bytes in,
    // point_at is 1007.
    const std::uint64_t point_at = body_at + static_cast<std::uint64_t>(point->body.data() - cues_body.data());
    container::ChildScan children(point->body);
    while (auto child = children.next()) {
      if (child->id != container::mkv_id::kCueTrackPositions) continue;
      const std::uint64_t child_at = point_at + static_cast<std::uint64_t>(child->body.data() - point->body.data());
      container::ChildScan fields(child->body);
      while (auto field = fields.next()) {
        // Only the one-byte id changes, to Void's 0xEC; the size and value behind it stay, so
        // every other offset in the file still holds. The field's offset counts from the body of
        // its CueTrackPositions, hence child_at.
        if (field->id == container::mkv_id::kCueRelativePosition) bytes[child_at + field->offset] = '\xEC';
      }
    }
  }
  const std::string out = ::testing::TempDir() + "palomerine-no-relative.mkv";
  // The temporary stream closes at the end of this statement, so the file is complete before its
  // path is returned.
  std::ofstream(out, std::ios::binary) << bytes;
  return out;
}

TEST(FetchNet, CuesWithoutRelativePositionsFindTheKeyframeInTheirCluster) {
  const std::string original = rig::fixture_path("h264_aac.mkv");
  const std::string patched = without_relative_positions(original);
  VideoOpening plain = open_or_fail(original);
  VideoOpening scanned = open_or_fail(patched);
  ASSERT_EQ(plain.video.keyframes.size(), scanned.video.keyframes.size());
  FetchWorker plain_worker = worker_for(plain, std::move(plain.source));
  FetchWorker scan_worker = worker_for(scanned, std::move(scanned.source));
  for (std::size_t i = 0; i < plain.video.keyframes.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(plain.video.keyframes[i].relative_position);
    // Shows that the patch took effect: otherwise both workers would fetch the same way and
    // agreement would prove nothing.
    EXPECT_FALSE(scanned.video.keyframes[i].relative_position);
    auto expected = fetch_keyframe(plain_worker, i);
    auto found = fetch_keyframe(scan_worker, i);
    ASSERT_TRUE(found.has_value()) << thumbs_error_fmt(found.error());
    EXPECT_EQ(found.value(), expected.value());
  }
  std::filesystem::remove(patched);
}

// Waits until `done` holds under the session's lock.
template <class Done>
bool wait_session(Session& session, Done done) {
  // wait_for tests `done` with the lock held, first at once and then after each wake-up, and
  // returns false if it still fails after 20 seconds.
  std::unique_lock lock(session.mutex);
  return session.changed.wait_for(lock, 20s, [&] { return done(session.state); });
}

TEST(FetchNet, AKeyframeThatFailsIsLoggedOnceAndTheNextOneWorks) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  if (log) log->take();
  rig::TestHttpServer server;
  server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  VideoOpening opening = open_or_fail(server.url("/v.mkv"));
  // Two cues pointing a byte past their clusters.
  opening.video.keyframes[1].offset += 1;
  opening.video.keyframes[2].offset += 1;
  FetchWorker worker = worker_for(opening, std::move(opening.source));
  // Taken before the worker moves into the thread: afterwards this pointer is how the test reaches
  // the session.
  std::shared_ptr<Session> session = worker.session;
  std::thread thread([worker = std::move(worker)]() mutable { run_fetch_thread(std::move(worker)); });

  const auto& keyframes = opening.video.keyframes;
  (void)session->request(keyframes, keyframes[1].time_ms, {});
  ASSERT_TRUE(wait_session(*session, [](const SessionState& s) { return s.failed.contains(1); }));
  // Drops the failed read of keyframe 1 from the log, so the count at the end covers only what
  // follows.
  server.clear_requests();
  (void)session->request(keyframes, keyframes[1].time_ms + 500, {});  // still the failed one: nothing fetched
  (void)session->request(keyframes, keyframes[2].time_ms, {});
  // Keyframe 2 must have been tried before 3 is asked for, or the total of two requests would not
  // be certain.
  ASSERT_TRUE(wait_session(*session, [](const SessionState& s) { return s.failed.contains(2); }));
  (void)session->request(keyframes, keyframes[3].time_ms, {});
  ASSERT_TRUE(wait_session(*session, [](const SessionState& s) { return !s.fetched.empty(); }));
  {
    // The fetch thread is still running, so the state is read under the lock, which the block
    // gives up before stop and join.
    std::lock_guard lock(session->mutex);
    EXPECT_EQ(session->state.fetched.front().index, 3u);
    // Keyframe 3 was the fourth request: the repeat that fetched nothing counts too.
    EXPECT_EQ(session->state.fetched.front().generation, 4u);
    EXPECT_TRUE(session->state.in_flight.contains(3));
  }
  // None for the repeat of keyframe 1, one for keyframe 2 and one for keyframe 3.
  EXPECT_EQ(server.requests().size(), 2u);
  session->stop();
  thread.join();
  if (log) {
    // Read after the join, when the thread can log no more. Keyframe 2 failed as well but adds no
    // second warning.
    EXPECT_EQ(log->take(base::LogLevel::Warn, "thumbnails"),
              std::vector<std::string>{"reading the keyframe at " + std::to_string(keyframes[1].time_ms) +
                                     " ms failed: malformed cluster"});
  }
}

}  // namespace
}  // namespace palomerine::thumbs
