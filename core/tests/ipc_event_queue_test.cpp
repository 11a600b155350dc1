// Tests of the queue between the external player's event reader and its
// thread: changes of one property collapse into the newest, the queue never
// holds more than its bounds while a producer floods it, and a consumer that
// leaves frees a waiting producer.
#include "core/src/external/ipc_event_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace palomerine::core::external {
namespace {

using player::MpvEvent;

// A change of `name`; the queue goes by the name alone.
MpvEvent change(std::string name, int value) {
  return {MpvEvent::PropertyChange{0, std::move(name), base::JsonValue(static_cast<std::int64_t>(value))}};
}

// "name=value" for a change, "start" for a start-file.
std::vector<std::string> described(const std::vector<MpvEvent>& events) {
  std::vector<std::string> out;
  for (const MpvEvent& event : events) {
    if (const auto* c = std::get_if<MpvEvent::PropertyChange>(&event.value)) {
      out.push_back(c->name + "=" + std::to_string(std::get<std::int64_t>(c->value.value)));
    } else {
      out.push_back("start");
    }
  }
  return out;
}

TEST(IpcEventQueue, ChangesOfOnePropertyKeepOnlyTheNewestAtTheBack) {
  IpcEventQueue queue(4, 1000);
  using Push = IpcEventQueue::Push;
  EXPECT_EQ(queue.push(change("volume", 1), 10), Push::First);
  EXPECT_EQ(queue.push({MpvEvent::FileStart{}}, 10), Push::Queued);
  // Far more than the bound, and none waits: each replaces the last.
  for (int i = 2; i <= 1000; ++i) EXPECT_EQ(queue.push(change("volume", i), 10), Push::Queued);
  EXPECT_EQ(queue.push(change("pause", 1), 10), Push::Queued);
  EXPECT_EQ(described(queue.take_all()), (std::vector<std::string>{"start", "volume=1000", "pause=1"}));
  EXPECT_TRUE(queue.take_all().empty());
  // Taken: the next event is the first again.
  EXPECT_EQ(queue.push(change("volume", 1), 10), Push::First);
}

TEST(IpcEventQueue, AFloodWaitsForRoomAndLosesNothing) {
  const struct {
    const char* name;
    std::size_t max_events, max_bytes, bytes, most;
  } kCases[] = {
      {"by count", 4, 1000, 10, 4},
      {"by bytes", 100, 100, 30, 3},
      {"a line larger than the bytes", 100, 100, 500, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    IpcEventQueue queue(c.max_events, c.max_bytes);
    constexpr int kCount = 200;
    std::thread reader([&] {
      // Every name differs: nothing collapses.
      for (int i = 0; i < kCount; ++i) {
        ASSERT_NE(queue.push(change("p" + std::to_string(i), i), c.bytes), IpcEventQueue::Push::Closed);
      }
    });
    std::vector<std::string> all;
    while (all.size() < kCount) {
      const std::vector<std::string> batch = described(queue.take_all());
      EXPECT_LE(batch.size(), c.most);
      all.insert(all.end(), batch.begin(), batch.end());
    }
    reader.join();
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(all[i], "p" + std::to_string(i) + "=" + std::to_string(i));
  }
}

TEST(IpcEventQueue, AReaderWaitingForRoomEndsWhenTheConsumerLeaves) {
  IpcEventQueue queue(1, 1000);
  EXPECT_EQ(queue.push({MpvEvent::FileStart{}}, 10), IpcEventQueue::Push::First);
  IpcEventQueue::Push waited = IpcEventQueue::Push::Queued;
  std::thread reader([&] { waited = queue.push({MpvEvent::FileStart{}}, 10); });
  queue.close();
  reader.join();
  EXPECT_EQ(waited, IpcEventQueue::Push::Closed);
  EXPECT_EQ(queue.push(change("volume", 1), 10), IpcEventQueue::Push::Closed);
}

}  // namespace
}  // namespace palomerine::core::external
