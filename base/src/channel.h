// channel.h: multi-producer, single-consumer channels between threads.
//
//   auto [sender, receiver] = make_channel<Request>();
//
// A Sender may be copied freely; each copy is one more producer, and any
// thread may send on it. The one Receiver is moved to the consuming thread.
// The queue is unbounded: the messages on our channels are small commands and
// reports, and a producer must never wait on its consumer (the main thread
// sends on them). When the Receiver is dropped, queued messages are dropped
// with it and later sends fail; when every Sender is dropped, the Receiver
// still gets what was queued and then learns that the channel is closed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/src/result.h"

namespace palomerine::base {

enum class TryRecvError { Empty, Disconnected };
enum class RecvTimeoutError { Timeout, Disconnected };

namespace channel_detail {

template <class T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;  // a message arrived or the last sender left
  // Guarded by `mutex`:
  std::deque<T> queue;
  std::size_t senders = 0;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <class T>
class Sender;
template <class T>
class Receiver;
template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel();

template <class T>
class Sender {
 public:
  // A sender of no channel: every send fails.
  Sender() = default;
  Sender(const Sender& other) : state_(other.state_) { add_sender(); }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(const Sender& other) {
    if (this != &other) *this = Sender(other);
    return *this;
  }
  Sender& operator=(Sender&& other) noexcept {
    if (this != &other) {
      drop_sender();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Sender() { drop_sender(); }

  // Queues `message` without waiting. False, and the message is dropped, when
  // the receiver is gone.
  bool send(T message) const {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->queue.push_back(std::move(message));
    }
    state_->ready.notify_one();
    return true;
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();
  friend class Receiver<T>;
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) { add_sender(); }
  // For a sender already counted.
  struct Counted {};
  Sender(std::shared_ptr<channel_detail::State<T>> state, Counted) : state_(std::move(state)) {}

  void add_sender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void drop_sender() {
    if (!state_) return;
    bool last;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_all();
    state_.reset();
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
class Receiver {
 public:
  // A receiver of no channel: always disconnected.
  Receiver() = default;
  Receiver(Receiver&& other) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // A new sender of this channel, for a consumer that hands senders to
  // workers of its own: it keeps none itself, so its channel still closes
  // once the outside senders and those workers are gone. While no sender is
  // left the channel stays closed: the new one is of no channel.
  Sender<T> sender() const {
    if (!state_) return Sender<T>();
    std::lock_guard lock(state_->mutex);
    if (state_->senders == 0) return Sender<T>();
    ++state_->senders;
    return Sender<T>(state_, typename Sender<T>::Counted{});
  }

  // The next message, waiting as long as it takes; none once every sender is
  // gone and the queue is empty.
  std::optional<T> recv() {
    if (!state_) return std::nullopt;
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [this] { return !state_->queue.empty() || state_->senders == 0; });
    return pop(lock);
  }

  // The next message if one is queued, without waiting.
  Result<T, TryRecvError> try_recv() {
    if (!state_) return unexpected(TryRecvError::Disconnected);
    std::unique_lock lock(state_->mutex);
    if (std::optional<T> message = pop(lock)) return std::move(*message);
    return unexpected(state_->senders == 0 ? TryRecvError::Disconnected : TryRecvError::Empty);
  }

  // The next message, waiting at most `timeout`. A timeout too long for the
  // clock waits without limit; zero, negative or NaN does not wait.
  template <class Rep, class Period>
  Result<T, RecvTimeoutError> recv_timeout(std::chrono::duration<Rep, Period> timeout) {
    using Clock = std::chrono::steady_clock;
    if (!state_) return unexpected(RecvTimeoutError::Disconnected);
    const auto now = Clock::now();
    // Compared in floating seconds so that no duration conversion can overflow;
    // the second of margin covers rounding near the clock's end.
    const double wanted = std::chrono::duration<double>(timeout).count();
    const double room = std::chrono::duration<double>(Clock::time_point::max() - now).count();
    const auto has_message = [this] { return !state_->queue.empty() || state_->senders == 0; };
    std::unique_lock lock(state_->mutex);
    if (!(wanted > 0)) {
      // No wait.
    } else if (wanted >= room - 1.0) {
      state_->ready.wait(lock, has_message);
    } else {
      const auto deadline = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wanted));
      state_->ready.wait_until(lock, deadline, has_message);
    }
    if (std::optional<T> message = pop(lock)) return std::move(*message);
    return unexpected(state_->senders == 0 ? RecvTimeoutError::Disconnected : RecvTimeoutError::Timeout);
  }

 private:
  friend std::pair<Sender<T>, Receiver<T>> make_channel<T>();
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  std::optional<T> pop(std::unique_lock<std::mutex>&) {
    if (state_->queue.empty()) return std::nullopt;
    std::optional<T> message(std::move(state_->queue.front()));
    state_->queue.pop_front();
    return message;
  }

  void close() {
    if (!state_) return;
    std::deque<T> dropped;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->queue);
    }
    state_.reset();
    // `dropped` is destroyed on return, outside the lock: a message's
    // destructor may itself use this channel.
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace palomerine::base
