#include "base/src/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "base/src/thread.h"

namespace palomerine::base {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Numbered {
  int producer;
  int seq;
};

TEST(Channel, EachProducerKeepsItsOrder) {
  constexpr int kProducers = 8;
  constexpr int kPerProducer = 20'000;
  auto [sender, receiver] = make_channel<Numbered>();
  std::vector<JoinHandle> producers;
  for (int p = 0; p < kProducers; ++p) {
    auto handle = spawn_thread("producer", [p, sender = sender] {
      for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(sender.send({p, i}));
    });
    ASSERT_TRUE(handle.has_value());
    producers.push_back(std::move(handle.value()));
  }
  sender = Sender<Numbered>();  // only the producers' copies remain

  std::vector<int> next(kProducers, 0);
  int total = 0;
  while (std::optional<Numbered> message = receiver.recv()) {
    ASSERT_EQ(message->seq, next[message->producer]) << "producer " << message->producer;
    ++next[message->producer];
    ++total;
  }
  // recv ended: every producer finished and dropped its sender.
  EXPECT_EQ(total, kProducers * kPerProducer);
  for (JoinHandle& producer : producers) producer.join();
}

TEST(Channel, DroppedReceiverFailsSendsAndDropsTheQueue) {
  auto payload = std::make_shared<int>(1);
  auto [sender, receiver] = make_channel<std::shared_ptr<int>>();
  const Sender<std::shared_ptr<int>> copy = sender;
  ASSERT_TRUE(sender.send(payload));
  ASSERT_TRUE(copy.send(payload));
  EXPECT_EQ(payload.use_count(), 3);
  { auto gone = std::move(receiver); }
  EXPECT_EQ(payload.use_count(), 1);  // the queued messages went with the receiver
  EXPECT_FALSE(sender.send(payload));
  EXPECT_FALSE(copy.send(payload));
  EXPECT_EQ(payload.use_count(), 1);
  EXPECT_FALSE(Sender<int>().send(1));
}

TEST(Channel, DroppedSendersLeaveTheQueueToDrain) {
  auto [sender, receiver] = make_channel<std::unique_ptr<int>>();
  {
    const auto gone = std::move(sender);
    const Sender<std::unique_ptr<int>> copy = gone;
    ASSERT_TRUE(gone.send(std::make_unique<int>(1)));
    ASSERT_TRUE(copy.send(std::make_unique<int>(2)));
  }
  auto first = receiver.try_recv();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first.value(), 1);
  auto second = receiver.recv_timeout(1h);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second.value(), 2);

  const auto start = Clock::now();
  EXPECT_EQ(receiver.recv(), std::nullopt);
  EXPECT_EQ(receiver.try_recv().error(), TryRecvError::Disconnected);
  EXPECT_EQ(receiver.recv_timeout(1h).error(), RecvTimeoutError::Disconnected);
  EXPECT_LT(Clock::now() - start, 1s);

  Receiver<int> none;
  EXPECT_EQ(none.recv(), std::nullopt);
  EXPECT_EQ(none.recv_timeout(1h).error(), RecvTimeoutError::Disconnected);
}

// A consumer's own senders (for its workers) keep the channel open only as
// long as they live; once the channel has closed, none can reopen it.
TEST(Channel, SendersMadeByTheReceiver) {
  auto [outside, receiver] = make_channel<int>();
  Sender<int> worker = receiver.sender();
  outside = Sender<int>();
  EXPECT_EQ(receiver.try_recv().error(), TryRecvError::Empty);
  ASSERT_TRUE(worker.send(7));
  worker = Sender<int>();
  EXPECT_EQ(receiver.recv(), std::optional<int>(7));
  EXPECT_EQ(receiver.try_recv().error(), TryRecvError::Disconnected);
  const Sender<int> late = receiver.sender();
  EXPECT_FALSE(late.send(8));
  EXPECT_EQ(receiver.try_recv().error(), TryRecvError::Disconnected);
  EXPECT_FALSE(Receiver<int>().sender().send(1));
}

// Sends `value` on `sender` from another thread after `delay`, then drops it.
JoinHandle send_later(Sender<int> sender, std::chrono::milliseconds delay, std::optional<int> value) {
  auto handle = spawn_thread("send-later", [sender = std::move(sender), delay, value]() mutable {
    std::this_thread::sleep_for(delay);
    if (value) sender.send(*value);
    sender = Sender<int>();
  });
  EXPECT_TRUE(handle.has_value());
  return handle.has_value() ? std::move(handle.value()) : JoinHandle();
}

TEST(Channel, RecvWaitsForASendOrTheLastSender) {
  auto [sender, receiver] = make_channel<int>();
  JoinHandle first = send_later(sender, 30ms, 5);
  EXPECT_EQ(receiver.recv(), 5);
  first.join();
  JoinHandle second = send_later(std::move(sender), 30ms, std::nullopt);
  EXPECT_EQ(receiver.recv(), std::nullopt);  // woken by the drop, not left waiting
  second.join();
}

TEST(Channel, RecvTimeout) {
  auto [sender, receiver] = make_channel<int>();

  auto start = Clock::now();
  EXPECT_EQ(receiver.recv_timeout(40ms).error(), RecvTimeoutError::Timeout);
  EXPECT_GE(Clock::now() - start, 40ms);
  EXPECT_EQ(receiver.try_recv().error(), TryRecvError::Empty);

  // Durations that must not wait at all, nor overflow.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  start = Clock::now();
  EXPECT_EQ(receiver.recv_timeout(0s).error(), RecvTimeoutError::Timeout);
  EXPECT_EQ(receiver.recv_timeout(-5s).error(), RecvTimeoutError::Timeout);
  EXPECT_EQ(receiver.recv_timeout(std::chrono::milliseconds::min()).error(), RecvTimeoutError::Timeout);
  EXPECT_EQ(receiver.recv_timeout(std::chrono::duration<double>(nan)).error(), RecvTimeoutError::Timeout);
  EXPECT_LT(Clock::now() - start, 1s);

  // A queued message comes even with no time to wait.
  sender.send(1);
  EXPECT_EQ(receiver.recv_timeout(0s).value(), 1);

  // A message within the time; then durations too long for the clock.
  JoinHandle later = send_later(sender, 20ms, 2);
  EXPECT_EQ(receiver.recv_timeout(10s).value(), 2);
  later.join();
  later = send_later(sender, 20ms, 3);
  EXPECT_EQ(receiver.recv_timeout(std::chrono::milliseconds::max()).value(), 3);
  later.join();
  later = send_later(sender, 20ms, 4);
  EXPECT_EQ(receiver.recv_timeout(std::chrono::duration<double>(INFINITY)).value(), 4);
  later.join();
}

}  // namespace
}  // namespace palomerine::base
