// thread.h: the one way this program starts threads. Each thread gets the name
// its owner gives (as the system shows it in ps, top and debuggers) and a
// 2 MiB stack. It runs detached unless its owner keeps the JoinHandle.
// Any thread may start threads.
#pragma once

#include <pthread.h>

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
#include <chrono>

#include "base/src/result.h"

namespace palomerine::base {

// Worker bodies are shallow; 2 MiB is ample and keeps many threads cheap.
constexpr std::size_t kThreadStackBytes = 2 * 1024 * 1024;
// Linux keeps 15 bytes of a thread's name (16 with the terminating NUL).
constexpr std::size_t kThreadNameMaxBytes = 15;

// The owner of a started thread. Movable, not copyable. Dropping or
// overwriting a handle that still holds a thread detaches that thread.
class JoinHandle;

namespace thread_detail {

// A thread body of any callable type, move-only ones included (a body usually
// owns the Receiver of its channel, which cannot be copied).
struct Body {
  virtual ~Body() = default;
  virtual void run() = 0;
};
template <class F>
struct BodyOf final : Body {
  explicit BodyOf(F f) : f(std::move(f)) {}
  void run() override {
    // An empty std::function or a null function pointer ends the thread at once.
    if constexpr (std::is_constructible_v<bool, F&>) {
      if (!static_cast<bool>(f)) return;
    }
    f();
  }
  F f;
};

Result<JoinHandle, std::string> spawn_body(std::string_view name, std::unique_ptr<Body> body);

}  // namespace thread_detail

class JoinHandle {
 public:
  JoinHandle() = default;
  JoinHandle(JoinHandle&& other) noexcept;
  JoinHandle& operator=(JoinHandle&& other) noexcept;
  JoinHandle(const JoinHandle&) = delete;
  JoinHandle& operator=(const JoinHandle&) = delete;
  ~JoinHandle();

  // True while the handle holds a thread that is neither joined nor detached.
  bool joinable() const { return thread_.has_value(); }
  // Waits for the thread's body to return; then the handle is empty. Nothing
  // on an empty handle. A thread cannot join itself: that call detaches instead.
  void join();
  // As join, but waits at most `timeout`: true when the thread has ended (or
  // the handle was empty), false when it still runs; the handle then still
  // holds it.
  bool join_for(std::chrono::milliseconds timeout);
  // Lets the thread run on its own; the handle is empty afterwards.
  void detach();

 private:
  friend Result<JoinHandle, std::string> thread_detail::spawn_body(std::string_view, std::unique_ptr<thread_detail::Body>);
  explicit JoinHandle(pthread_t thread) : thread_(thread) {}

  std::optional<pthread_t> thread_;
};

// What is left of the time until `deadline`, in whole milliseconds and never
// below zero: the timeout of each join_for when several waits share one
// budget, each getting what the ones before it left over.
std::chrono::milliseconds time_left(std::chrono::steady_clock::time_point deadline);

// The names of the threads started here whose bodies have not returned yet,
// sorted; an unnamed thread counts as "". What a shutdown checks it left
// nothing running. Any thread.
std::vector<std::string> running_thread_names();

// Starts a thread running `body`, a callable taking no arguments that is moved
// to the new thread. The name is cut to kThreadNameMaxBytes on a character
// boundary, and at a NUL byte, which the system cannot keep. An empty name
// leaves the thread unnamed: it keeps what the system gives it (the name of
// the thread that started it).
// The error is the system's text for why the thread could not start; `body`
// is then dropped without running. An exception escaping `body` ends the
// process, as any exception that crosses our functions would.
template <class F>
  requires std::invocable<std::decay_t<F>&>
Result<JoinHandle, std::string> spawn_thread(std::string_view name, F&& body) {
  using Boxed = thread_detail::BodyOf<std::decay_t<F>>;
  return thread_detail::spawn_body(name, std::make_unique<Boxed>(std::forward<F>(body)));
}

}  // namespace palomerine::base
