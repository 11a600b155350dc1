// thread.cpp: spawn_thread over pthreads (std::thread cannot set a stack size).
#include "base/src/thread.h"

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/src/owned.h"
#include "base/src/utf8.h"

namespace palomerine::base {
namespace {

// The threads whose bodies run, by name: counted from the spawn to the
// body's return, so a thread counts before it is scheduled.
struct Running {
  std::mutex mutex;
  std::map<std::string, std::size_t> by_name;
};

Running& running() {
  // Never destroyed: detached threads may still end after exit begins.
  static auto& cell = *new Running;
  return cell;
}

void count_running(const std::string& name, bool start) {
  Running& cell = running();
  std::lock_guard held(cell.mutex);
  if (start) {
    ++cell.by_name[name];
  } else if (auto it = cell.by_name.find(name); it != cell.by_name.end() && --it->second == 0) {
    cell.by_name.erase(it);
  }
}

// What the new thread receives; it owns and frees this.
struct ThreadStart {
  std::string name;
  std::unique_ptr<thread_detail::Body> body;
};

extern "C" void* run_thread(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  // Named from inside, so the body never runs under a name still unset.
  if (!start->name.empty()) pthread_setname_np(pthread_self(), start->name.c_str());
  const std::unique_ptr<thread_detail::Body> body = std::move(start->body);
  const std::string name = std::move(start->name);
  start.reset();
  body->run();
  count_running(name, false);
  return nullptr;
}

std::string system_error_text(int code) { return std::system_category().message(code); }

using AttrOwner = Owned<pthread_attr_t, pthread_attr_destroy>;

// The name a thread gets (spawn_thread).
std::string thread_name_text(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  return std::string(name.substr(0, utf8_floor_boundary(name, kThreadNameMaxBytes)));
}

}  // namespace

Result<JoinHandle, std::string> thread_detail::spawn_body(std::string_view name, std::unique_ptr<Body> body) {
  pthread_attr_t attr;
  if (int error = pthread_attr_init(&attr); error != 0) return unexpected(system_error_text(error));
  const AttrOwner attr_owner(&attr);
  if (int error = pthread_attr_setstacksize(&attr, kThreadStackBytes); error != 0) {
    return unexpected(system_error_text(error));
  }
  auto start = std::make_unique<ThreadStart>(ThreadStart{thread_name_text(name), std::move(body)});
  count_running(start->name, true);
  pthread_t thread;
  if (int error = pthread_create(&thread, &attr, run_thread, start.get()); error != 0) {
    count_running(start->name, false);
    return unexpected(system_error_text(error));
  }
  start.release();  // the thread owns it now
  return JoinHandle(thread);
}

JoinHandle::JoinHandle(JoinHandle&& other) noexcept : thread_(std::exchange(other.thread_, std::nullopt)) {}

JoinHandle& JoinHandle::operator=(JoinHandle&& other) noexcept {
  if (this != &other) {
    detach();
    thread_ = std::exchange(other.thread_, std::nullopt);
  }
  return *this;
}

JoinHandle::~JoinHandle() { detach(); }

void JoinHandle::join() {
  if (!thread_) return;
  if (pthread_equal(*thread_, pthread_self())) {
    detach();
    return;
  }
  pthread_join(*thread_, nullptr);
  thread_.reset();
}

bool JoinHandle::join_for(std::chrono::milliseconds timeout) {
  if (!thread_) return true;
  if (pthread_equal(*thread_, pthread_self())) return false;
  // pthread_timedjoin_np reads the real-time clock.
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  const auto wait = std::max(timeout, std::chrono::milliseconds(0));
  deadline.tv_sec += static_cast<time_t>(wait.count() / 1000);
  deadline.tv_nsec += static_cast<long>(wait.count() % 1000) * 1'000'000;
  if (deadline.tv_nsec >= 1'000'000'000) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000;
  }
  if (pthread_timedjoin_np(*thread_, nullptr, &deadline) != 0) return false;
  thread_.reset();
  return true;
}

std::chrono::milliseconds time_left(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

std::vector<std::string> running_thread_names() {
  Running& cell = running();
  std::lock_guard held(cell.mutex);
  std::vector<std::string> names;
  for (const auto& [name, count] : cell.by_name) names.insert(names.end(), count, name);
  return names;
}

void JoinHandle::detach() {
  if (!thread_) return;
  pthread_detach(*thread_);
  thread_.reset();
}

}  // namespace palomerine::base
