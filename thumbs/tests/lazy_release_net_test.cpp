// What thumbnail handles hold of the process: a closed handle lets go of its
// opening's and its fetch workers' threads and connections while the server
// still holds their answers, and only a few handles open at once, the others
// waiting in line with their latest position. Threads and descriptors are
// counted from /proc/self.
#include "thumbs/src/lazy.h"
#include "thumbs/src/open_video.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "base/src/http_client.h"
#include "base/src/thread.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"
#include "thumbs/tests/fake_render.h"

namespace palomerine::thumbs {
namespace {

using namespace std::chrono_literals;
using test::FakeRender;
using test::RecordingListener;

// Held answers go on by themselves after kMaxStall: everything a test waits
// for must come well before, or a handle that never lets go would look as if
// it had.
constexpr auto kPatience = 20s;
static_assert(kPatience < rig::kMaxStall);

// Threads of this process with one of the engine's names.
std::size_t engine_threads() {
  static const std::set<std::string> kNames = {"thumbnails-open", "thumbs-fetch", "thumbs-render"};
  std::size_t count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error)) {
    std::ifstream comm(it->path() / "comm");
    std::string name;
    if (std::getline(comm, name) && kNames.contains(name)) ++count;
  }
  return count;
}

// Descriptors of this process that are TCP connections to `port` on this
// machine: the client ends of the loopback server's connections.
std::size_t connections_to(std::uint16_t port) {
  std::set<std::string> sockets;  // inode numbers
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code ignored;
    const std::string target = std::filesystem::read_symlink(it->path(), ignored).string();
    if (target.starts_with("socket:[") && target.ends_with("]")) sockets.insert(target.substr(8, target.size() - 9));
  }
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  std::size_t count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    const auto colon = remote.find(':');
    if (colon == std::string::npos) continue;
    if (std::stoul(remote.substr(colon + 1), nullptr, 16) == port && sockets.contains(inode)) ++count;
  }
  return count;
}

std::size_t thread_count() {
  std::size_t count = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
       it.increment(error)) {
    ++count;
  }
  return count;
}

bool wait_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

struct Rig {
  rig::TestHttpServer server;
  FakeRender render;
  std::shared_ptr<RecordingListener::Shared> events = std::make_shared<RecordingListener::Shared>();

  std::shared_ptr<LazyThumbs> handle(const std::string& path) {
    ThumbsConfig config;
    config.source.timeout = 10min;  // only a close may end what the server holds
    return LazyThumbs::create(server.url(path), std::move(config), std::make_unique<RecordingListener>(events),
                              render.hooks());
  }
  void hold(const std::string& path) { server.behave(path, {.hold_after = 0}); }
  std::size_t taken_count() {
    std::lock_guard lock(events->mutex);
    return events->events.size();
  }
  bool let_go() {
    return wait_until([&] { return engine_threads() == 0 && connections_to(server.port()) == 0; });
  }
};

TEST(LazyThumbsRelease, HandlesClosedWhileOpeningLetGoOfTheirThreadsAndConnections) {
  Rig rig;
  rig.server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  rig.hold("/v.mkv");
  // The page switches previews: each handle is closed while the server
  // holds its probe. (Fewer switches than the server has workers: a held
  // answer keeps its worker after the client has gone.)
  constexpr std::size_t kSwitches = 6;
  for (std::size_t i = 0; i < kSwitches; ++i) {
    auto handle = rig.handle("/v.mkv");
    handle->request(ThumbRequest{1000, {}});
    ASSERT_TRUE(rig.server.wait_for_holds(i + 1, kPatience));
    handle->close();
  }
  EXPECT_TRUE(rig.let_go()) << engine_threads() << " threads, " << connections_to(rig.server.port())
                            << " connections left";
  EXPECT_EQ(rig.server.requests().size(), kSwitches);
}

// What the close path does once every handle is closed: it waits for their
// openings, still held by the server, and afterwards none runs.
TEST(LazyThumbsRelease, TheOpeningsOfClosedHandlesCanBeWaitedFor) {
  Rig rig;
  rig.server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  rig.hold("/v.mkv");
  std::vector<std::shared_ptr<LazyThumbs>> handles;
  for (std::size_t i = 0; i < kMaxOpenings; ++i) {
    handles.push_back(rig.handle("/v.mkv"));
    handles.back()->request(ThumbRequest{1000, {}});
  }
  ASSERT_TRUE(rig.server.wait_for_holds(kMaxOpenings, kPatience));
  for (auto& handle : handles) handle->close();
  EXPECT_TRUE(opening_slots()->join_threads(kPatience));
  const std::vector<std::string> running = base::running_thread_names();
  EXPECT_EQ(std::count(running.begin(), running.end(), "thumbnails-open"), 0);
  EXPECT_EQ(opening_slots()->taken(), 0u);
}

TEST(LazyThumbsRelease, AClosedHandleLetsGoOfAFetchInFlight) {
  Rig rig;
  rig.server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  auto handle = rig.handle("/v.mkv");
  handle->request(ThumbRequest{0, {}});
  ASSERT_TRUE(test::wait_for_events(*rig.events, 1));

  rig.hold("/v.mkv");
  handle->request(ThumbRequest{3400, {}});
  ASSERT_TRUE(rig.server.wait_for_holds(1, kPatience));
  handle->close();
  handle.reset();
  EXPECT_TRUE(rig.let_go()) << engine_threads() << " threads, " << connections_to(rig.server.port())
                            << " connections left";
  EXPECT_EQ(rig.taken_count(), 1u);
}

TEST(LazyThumbsRelease, FewHandlesOpenAtOnceAndAWaitingOneOpensAtItsLatestPosition) {
  Rig rig;
  rig.server.serve_file("/held.mkv", rig::fixture_path("h264_aac.mkv"));
  rig.server.serve_file("/v.mkv", rig::fixture_path("h264_aac.mkv"));
  rig.hold("/held.mkv");
  {
    // One answered request first, so the server's own threads all run
    // before the count starts.
    auto client = base::make_http_client({});
    ASSERT_TRUE(client.has_value());
    ASSERT_TRUE(base::http_fetch(*client.value(), {.url = rig.server.url("/v.mkv")}, 64 << 20).has_value());
  }

  const std::size_t before = thread_count();
  std::vector<std::shared_ptr<LazyThumbs>> held;
  for (std::size_t i = 0; i < kMaxOpenings + 1; ++i) {
    held.push_back(rig.handle("/held.mkv"));
    held.back()->request(ThumbRequest{0, {}});
  }
  EXPECT_LE(thread_count(), before + kMaxOpenings);
  ASSERT_TRUE(rig.server.wait_for_holds(kMaxOpenings, kPatience));

  auto waiting = rig.handle("/v.mkv");
  waiting->request(ThumbRequest{100, {}});
  waiting->request(ThumbRequest{3400, {}});
  // Each close frees a slot for the next in line: the held handle still
  // waiting, then this one.
  held[0]->close();
  held[1]->close();
  ASSERT_TRUE(test::wait_for_events(*rig.events, 1, kPatience));
  EXPECT_EQ(rig.server.requests_for("/held.mkv").size(), kMaxOpenings + 1);
  {
    std::lock_guard lock(rig.events->mutex);
    ASSERT_EQ(rig.events->events.size(), 1u);
    const auto* thumb = std::get_if<ThumbEvent::Thumb>(&rig.events->events[0].value);
    ASSERT_NE(thumb, nullptr);
    auto opened = open_video(rig::fixture_path("h264_aac.mkv"), ThumbsConfig{});
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(thumb->thumb->time_ms, opened.value().video.keyframes.at(3).time_ms);
  }
  for (auto& handle : held) handle->close();
  waiting->close();
  EXPECT_TRUE(rig.let_go());
}

}  // namespace
}  // namespace palomerine::thumbs
