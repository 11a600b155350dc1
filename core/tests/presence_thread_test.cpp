// presence_thread_test.cpp: the presence thread's rules under a hand-moved
// clock with a scripted search and send: the gate and the coalescing of
// messages, retries, status reports without repeats, "discord-check"; then
// the real thread against a fake client found where the search looks.
#include "core/src/discord/presence_thread.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "base/src/thread.h"
#include "core/src/bridge/outbound_json.h"
#include "core/tests/fake_chat_client.h"
#include "core/tests/mpv_test_support.h"
#include "tests/rig/captured_log.h"

namespace palomerine::core::discord {
namespace {

using namespace std::chrono_literals;
using bridge::Presence;
using Kind = SendOutcome::Kind;
using Strings = std::vector<std::string>;

Presence presence(std::string title) {
  Presence p;
  p.title = std::move(title);
  return p;
}

// The loop with a clock the test moves, searches that find what the script
// says and sends that answer as queued; everything done is written down.
struct Rig {
  PresenceInstant clock = PresenceInstant{} + 1000s;
  std::deque<bool> finds;            // each search: found a client (default: yes)
  std::deque<SendOutcome> answers;   // each send (default: sent)
  Strings seen;                      // "search", "send TITLE"/"send clear", "status JSON"
  int searches = 0;
  PresenceLoop loop{make_io()};

  PresenceIo make_io() {
    PresenceIo io;
    io.now = [this] { return clock; };
    io.search = [this] {
      ++searches;
      seen.push_back("search");
      PresenceSearch search;
      const bool found = finds.empty() ? true : finds.front();
      if (!finds.empty()) finds.pop_front();
      if (found) {
        search.connection.emplace(base::UniqueFd{}, "/run/user/1/discord-ipc-0", kPresenceSocketTimeout);
      } else if (searches % 2 == 0) {
        search.failures = {"/tmp/discord-ipc-0: Connection refused (os error 111)"};
      }
      return search;
    };
    io.send = [this](PresenceConnection& connection, const Presence* p) {
      ++connection.nonce;
      seen.push_back(p ? "send " + p->title : "send clear");
      SendOutcome outcome;
      if (!answers.empty()) {
        outcome = answers.front();
        answers.pop_front();
      }
      return outcome;
    };
    io.sink = [this](bridge::Outbound event) { seen.push_back("status " + bridge::outbound_to_json(event)); };
    return io;
  }
  Strings take() { return std::exchange(seen, {}); }
  // Runs the deadline if it has come, as the thread's wait would.
  void tick() {
    if (auto deadline = loop.deadline(); deadline && *deadline <= clock) loop.on_deadline();
  }
  void message(PresenceMessage m) {
    loop.on_message(std::move(m));
    tick();
  }
};

const std::string kConnected = R"(status {"type":"discord-status","state":"connected","message":null})";
const std::string kNotFound = R"(status {"type":"discord-status","state":"not-found","message":null})";

TEST(PresenceLoop, TheFirstMessageGoesAtOnceThenOneEveryFourSeconds) {
  Rig rig;
  EXPECT_FALSE(rig.loop.deadline());
  rig.message(PresenceMessage::Update{presence("1")});
  EXPECT_EQ(rig.take(), (Strings{"search", "send 1", kConnected}));
  for (int i = 2; i <= 11; ++i) {
    rig.clock += 100ms;
    rig.message(PresenceMessage::Update{presence(std::to_string(i))});
  }
  EXPECT_EQ(rig.take(), Strings{});
  EXPECT_EQ(rig.loop.deadline(), PresenceInstant{} + 1004s);
  rig.clock = PresenceInstant{} + 1004s;
  rig.tick();
  EXPECT_EQ(rig.take(), Strings{"send 11"});  // the status did not change: no event
  EXPECT_FALSE(rig.loop.deadline());
}

TEST(PresenceLoop, AClearGoesOutOnlyOverAConnection) {
  Rig rig;
  rig.message(PresenceMessage::Clear{});
  EXPECT_EQ(rig.take(), Strings{});  // nothing shown, nothing to clear, no search
  rig.message(PresenceMessage::Update{presence("Film")});
  rig.clock += 5s;
  rig.message(PresenceMessage::Clear{});
  EXPECT_EQ(rig.take(), (Strings{"search", "send Film", kConnected, "send clear"}));
}

TEST(PresenceLoop, NoClientMeansARetryEveryThirtySecondsReportedOnce) {
  Rig rig;
  rig.finds = {false, false};
  rig.message(PresenceMessage::Update{presence("Film")});
  EXPECT_EQ(rig.take(), (Strings{"search", kNotFound}));
  EXPECT_EQ(rig.loop.deadline(), rig.clock + 30s);
  // A newer message waits for the same retry and replaces the old one.
  rig.message(PresenceMessage::Update{presence("Newer")});
  rig.clock += 30s;
  rig.tick();  // the second search finds a stale socket: failed
  EXPECT_EQ(rig.take(), (Strings{"search", R"x(status {"type":"discord-status","state":"failed",)x"
                                            R"x("message":"/tmp/discord-ipc-0: Connection refused (os error 111)"})x"}));
  rig.clock += 30s;
  rig.tick();
  EXPECT_EQ(rig.take(), (Strings{"search", "send Newer", kConnected}));
}

TEST(PresenceLoop, ALostConnectionIsRetriedOnceAtOnce) {
  Rig rig;
  rig.message(PresenceMessage::Update{presence("1")});
  rig.take();
  // One failure: reconnect and resend.
  rig.answers = {{Kind::Io, "Broken pipe (os error 32)"}, {}};
  rig.clock += 4s;
  rig.message(PresenceMessage::Update{presence("2")});
  EXPECT_EQ(rig.take(), (Strings{"send 2", "search", "send 2"}));
  // Two failures: failed, and the message waits 30 s.
  rig.answers = {{Kind::Io, "Broken pipe (os error 32)"}, {Kind::Io, "unexpected end of file"}};
  rig.clock += 4s;
  rig.message(PresenceMessage::Update{presence("3")});
  EXPECT_EQ(rig.take(), (Strings{"send 3", "search", "send 3",
                                 R"(status {"type":"discord-status","state":"failed","message":"unexpected end of file"})"}));
  EXPECT_EQ(rig.loop.deadline(), rig.clock + 30s);
  rig.clock += 30s;
  rig.tick();
  EXPECT_EQ(rig.take(), (Strings{"search", "send 3", kConnected}));
}

TEST(PresenceLoop, ARefusalIsReportedAndNotRetried) {
  Rig rig;
  rig.answers = {{Kind::Refused, "bad"}, {Kind::Refused, "bad"}};
  rig.message(PresenceMessage::Update{presence("1")});
  EXPECT_EQ(rig.take(), (Strings{"search", "send 1", R"(status {"type":"discord-status","state":"refused","message":"bad"})"}));
  EXPECT_FALSE(rig.loop.deadline());
  rig.clock += 4s;
  rig.message(PresenceMessage::Update{presence("2")});
  EXPECT_EQ(rig.take(), Strings{"send 2"});  // the same refusal again: no event
}

TEST(PresenceLoop, ACheckReportsEvenAnUnchangedStatus) {
  Rig rig;
  rig.message(PresenceMessage::Check{});  // nothing reported yet, not connected: a fresh search
  EXPECT_EQ(rig.take(), (Strings{"search", kConnected}));
  rig.message(PresenceMessage::Check{});  // connected: the last status again
  EXPECT_EQ(rig.take(), Strings{kConnected});

  Rig lost;
  lost.finds = {false, false};
  lost.message(PresenceMessage::Update{presence("Film")});
  lost.take();
  lost.finds = {false};
  lost.searches = 0;  // odd: not found again, the same status
  lost.message(PresenceMessage::Check{});
  EXPECT_EQ(lost.take(), (Strings{"search", kNotFound}));
  // A check that connects lets the pending message go at once.
  lost.message(PresenceMessage::Check{});
  EXPECT_EQ(lost.take(), (Strings{"search", kConnected, "send Film"}));
}

TEST(PresenceLoop, TheSocketIsLoggedOnlyWhenItChanges) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  if (!log) GTEST_SKIP() << "another logger is installed";
  Rig rig;
  rig.answers = {{Kind::Io, "Broken pipe (os error 32)"}};
  log->take();
  rig.message(PresenceMessage::Update{presence("1")});
  rig.clock += 4s;
  rig.message(PresenceMessage::Update{presence("2")});  // fails once: a second connection to the same path
  EXPECT_EQ(log->take(base::LogLevel::Info, "palomerine_desktop_core::discord"),
            Strings{"connected to /run/user/1/discord-ipc-0"});
}


TEST(PresenceThread, SendsThroughTheClientsSocketReportsToThePageAndClearsAtTheEnd) {
  testing::SocketFolder folder;
  testing::FakeChatClient client(folder.path / "discord-ipc-0", [](std::uint32_t opcode, const std::string&) {
    if (opcode == 0) return testing::FakeChatClient::ok(opcode, "");
    return testing::FakeChatClient::Answer{
        testing::FakeChatClient::frame(1, R"({"cmd":"SET_ACTIVITY","data":null,"evt":null,"nonce":"1"})")};
  });
  testing::EventRecorder events;
  PresenceIo io = system_presence_io(events.sink());
  io.search = [&folder] { return connect_presence_socket(presence_socket_candidates({folder.path})); };
  auto [sender, inbox] = base::make_channel<PresenceMessage>();
  auto thread = base::spawn_thread("discord", [inbox = std::move(inbox), io = std::move(io)]() mutable {
    run_presence_thread(std::move(inbox), std::move(io));
  });
  ASSERT_TRUE(thread.has_value());
  ASSERT_TRUE(sender.send(PresenceMessage::Update{presence("Film")}));
  const auto frames = client.wait_frames(2);
  ASSERT_EQ(frames.size(), 2u);
  const Presence film = presence("Film");  // no duration: no clock in the request
  EXPECT_EQ(frames[1], "1 " + presence_request_json(&film, 1, ::getpid(), 0));
  // Its end clears the activity: the client shows nothing of a program
  // that no longer runs.
  sender = {};
  thread.value().join();
  const auto all_frames = client.wait_frames(3);
  ASSERT_EQ(all_frames.size(), 3u);
  EXPECT_EQ(all_frames[2], "1 " + presence_request_json(nullptr, 2, ::getpid(), 0));
  const auto statuses = events.events();
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(bridge::outbound_to_json(statuses[0]), R"({"type":"discord-status","state":"connected","message":null})");
}

}  // namespace
}  // namespace palomerine::core::discord
