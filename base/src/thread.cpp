// thread.cpp: spawn_thread over pthreads (std::thread cannot set a stack size).
#include "base/src/thread.h"

#include <memory>
#include <system_error>
#include <utility>

#include "base/src/owned.h"
#include "base/src/utf8.h"

namespace palomerine::base {
namespace {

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
  start.reset();
  body->run();
  return nullptr;
}

std::string system_error_text(int code) { return std::system_category().message(code); }

using AttrOwner = Owned<pthread_attr_t, pthread_attr_destroy>;

}  // namespace

std::string thread_name_text(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  return std::string(name.substr(0, utf8_floor_boundary(name, kThreadNameMaxBytes)));
}

Result<JoinHandle, std::string> thread_detail::spawn_body(std::string_view name, std::unique_ptr<Body> body) {
  pthread_attr_t attr;
  if (int error = pthread_attr_init(&attr); error != 0) return unexpected(system_error_text(error));
  const AttrOwner attr_owner(&attr);
  if (int error = pthread_attr_setstacksize(&attr, kThreadStackBytes); error != 0) {
    return unexpected(system_error_text(error));
  }
  auto start = std::make_unique<ThreadStart>(ThreadStart{thread_name_text(name), std::move(body)});
  pthread_t thread;
  if (int error = pthread_create(&thread, &attr, run_thread, start.get()); error != 0) {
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

void JoinHandle::detach() {
  if (!thread_) return;
  pthread_detach(*thread_);
  thread_.reset();
}

}  // namespace palomerine::base
