// mpv_test_support.h: what the player's tests share: the stand-in libmpv
// (fake_mpv.so and its variants) with the journal of its calls, the real
// libmpv, a logger that keeps records, and a sink that keeps events.
#pragma once

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/log.h"
#include "core/src/bridge/event_sink.h"
#include "tests/rig/captured_log.h"

namespace palomerine::core::testing {

// The real library, found by its soname as the system's loader finds it.
inline constexpr char kRealLibmpv[] = "libmpv.so.2";

inline std::string fake_mpv_path(std::string_view name = "fake_mpv") {
  return std::string(PALOMERINE_FAKE_MPV_DIR) + "/" + std::string(name) + ".so";
}

// The library handle whose dlclose calls the journal records as "dlclose".
// The unit tests' program routes dlclose through a recorder
// (mpv_instance_test.cpp), so that the tests see the library being closed even
// where it stays mapped.
inline std::atomic<void*> watched_library{nullptr};

// The calls the fake libraries made, in order, from every thread.
class Journal {
 public:
  static Journal& get() {
    static auto& journal = *new Journal;
    return journal;
  }
  static void record(const char* entry) {
    Journal& journal = get();
    std::lock_guard lock(journal.mutex_);
    journal.entries_.emplace_back(entry);
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(entries_, {});
  }
  // The entries that start with one of `prefixes`.
  std::vector<std::string> take(std::initializer_list<std::string_view> prefixes) {
    std::vector<std::string> kept;
    for (std::string& entry : take()) {
      for (std::string_view prefix : prefixes) {
        if (std::string_view(entry).substr(0, prefix.size()) == prefix) {
          kept.push_back(std::move(entry));
          break;
        }
      }
    }
    return kept;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> entries_;
};

// One fake library, opened by the test to steer it. Its own reference keeps
// the library loaded until release(), after which only the code under test
// holds it. Closing the library shows in the journal as "dlclose", and its
// unloading as "unload" (none once an instance was created: the player keeps
// libmpv mapped then).
class FakeMpv {
 public:
  explicit FakeMpv(std::string name = "fake_mpv") : path_(fake_mpv_path(name)) {
    handle_ = dlopen(path_.c_str(), RTLD_LAZY);
    EXPECT_NE(handle_, nullptr) << dlerror();
    watched_library.store(handle_);
    call<void (*)(void (*)(const char*))>("fake_mpv_reset", &Journal::record);
    Journal::get().take();
  }
  ~FakeMpv() {
    release();
    watched_library.store(nullptr);
  }
  FakeMpv(const FakeMpv&) = delete;
  FakeMpv& operator=(const FakeMpv&) = delete;

  const std::string& path() const { return path_; }
  void release() {
    if (handle_) dlclose(std::exchange(handle_, nullptr));
  }

  void set_create_fails(bool fails) { call<void (*)(int)>("fake_mpv_set_create_fails", fails ? 1 : 0); }
  void set_initialize_status(int status) { call<void (*)(int)>("fake_mpv_set_initialize_status", status); }
  void set_command_status(int status) { call<void (*)(int)>("fake_mpv_set_command_status", status); }
  void set_log_status(int status) { call<void (*)(int)>("fake_mpv_set_log_status", status); }
  void set_observe_status(int status) { call<void (*)(int)>("fake_mpv_set_observe_status", status); }
  void set_null_errors(bool null_errors) { call<void (*)(int)>("fake_mpv_set_null_errors", null_errors ? 1 : 0); }
  // The client API version the library reports, (major << 16) | minor.
  void set_client_api(unsigned long version) { call<void (*)(unsigned long)>("fake_mpv_set_client_api", version); }
  void set_refused_property(const char* name) { call<void (*)(const char*)>("fake_mpv_set_refused_property", name); }
  void set_string(const char* name, const char* text) {
    call<void (*)(const char*, const char*)>("fake_mpv_set_string_property", name, text);
  }
  void set_double(const char* name, double number) {
    call<void (*)(const char*, double)>("fake_mpv_set_double_property", name, number);
  }
  void set_flag(const char* name, int flag) { call<void (*)(const char*, int)>("fake_mpv_set_flag_property", name, flag); }
  void clear(const char* name) { call<void (*)(const char*)>("fake_mpv_clear_property", name); }
  // Events for mpv_wait_event, handed out in the order queued.
  void push_event(int event_id) { call<void (*)(int)>("fake_mpv_push_event", event_id); }
  void push_end_file(int reason, int error) { call<void (*)(int, int)>("fake_mpv_push_end_file", reason, error); }
  void push_log(const char* prefix, const char* level, const char* text) {
    call<void (*)(const char*, const char*, const char*)>("fake_mpv_push_log", prefix, level, text);
  }
  // The render entry points: the results of creation and of drawing, what
  // the next update, frame query and clock answer, and the update callback
  // fired as libmpv would (false when none is set).
  void set_render_create_status(int status) { call<void (*)(int)>("fake_mpv_set_render_create_status", status); }
  void set_render_draw_status(int status) { call<void (*)(int)>("fake_mpv_set_render_draw_status", status); }
  void set_next_frame(std::uint64_t update_flags, int info_status, std::uint64_t flags, std::int64_t target_time,
                      std::int64_t now) {
    call<void (*)(std::uint64_t, int, std::uint64_t, std::int64_t, std::int64_t)>(
        "fake_mpv_set_next_frame", update_flags, info_status, flags, target_time, now);
  }
  bool fire_update() {
    int fired = 0;
    call_into<int (*)()>("fake_mpv_fire_update", fired);
    return fired != 0;
  }
  // A property change; `format` MPV_FORMAT_NONE gives one without data.
  void push_property(const char* name, std::uint64_t reply, int format, const char* text = nullptr,
                     double number = 0) {
    call<void (*)(const char*, std::uint64_t, int, const char*, double)>("fake_mpv_push_property", name, reply, format,
                                                                           text, number);
  }

 private:
  template <class Fn, class... Args>
  void call(const char* name, Args... args) {
    if (!handle_) return;
    auto fn = reinterpret_cast<Fn>(dlsym(handle_, name));
    ASSERT_NE(fn, nullptr) << name;
    fn(args...);
  }
  template <class Fn, class Out, class... Args>
  void call_into(const char* name, Out& out, Args... args) {
    if (!handle_) return;
    auto fn = reinterpret_cast<Fn>(dlsym(handle_, name));
    ASSERT_NE(fn, nullptr) << name;
    out = fn(args...);
  }

  std::string path_;
  void* handle_ = nullptr;
};

using rig::CapturedLog;
using rig::LogRecord;

// A sink that keeps what it is handed, from any thread.
class EventRecorder {
 public:
  bridge::EventSink sink() {
    return [state = state_](bridge::Outbound event) {
      std::lock_guard lock(state->mutex);
      state->events.push_back(std::move(event));
      state->changed.notify_all();
    };
  }
  std::vector<bridge::Outbound> events() const {
    std::lock_guard lock(state_->mutex);
    return state_->events;
  }
  // Waits until at least `count` events arrived; false at the time-out.
  bool wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->events.size() >= count; });
  }
  // The texts of the "error" events, in order.
  std::vector<std::string> errors() const {
    std::vector<std::string> texts;
    for (const bridge::Outbound& event : events()) {
      if (const auto* error = std::get_if<bridge::Outbound::Error>(&event.value)) texts.push_back(error->message);
    }
    return texts;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<bridge::Outbound> events;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace palomerine::core::testing
