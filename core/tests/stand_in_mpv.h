// stand_in_mpv.h: one external mpv run driven by a test: the session's thread
// over a child process the test ends (`SessionRun`), and mpv's side of its
// IPC socket on a thread of the test (`StandInMpv`), which keeps every line
// the session writes and answers as the test says.
#pragma once

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/src/channel.h"
#include "base/src/owned.h"
#include "base/src/write_all.h"
#include "core/src/external/external_players.h"
#include "core/src/external/external_session.h"
#include "core/src/external/ipc_line_reader.h"
#include "core/src/external/socket_path.h"
#include "core/src/player/watched_rows.h"
#include "core/tests/player_events_support.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::testing {

inline base::UniqueFd listen_at(const std::string& path) {
  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(::listen(fd.get(), 4), 0);
  return fd;
}

inline void write_text(int fd, const std::string& text) { ASSERT_FALSE(base::send_all(fd, text).has_value()); }

struct SessionRun {
  rig::TempDir folder;
  std::string socket_path;
  TimedRecorder page;
  std::shared_ptr<std::atomic<bool>> running = std::make_shared<std::atomic<bool>>(true);
  std::optional<external::ExternalMpvHandle> handle;
  std::thread thread;
  pid_t pid = -1;

  // Starts the session over a child running `script`, in which "@SOCKET@"
  // stands for the socket's path; events go to `sink`, else to `page`.
  void start(std::string script, std::chrono::milliseconds startup_wait = std::chrono::seconds(10),
             bridge::EventSink sink = {}) {
    using namespace external;
    auto socket_folder = player_socket_folder(folder.path());
    ASSERT_TRUE(socket_folder.has_value());
    socket_path = next_socket_path(socket_folder.value().path);
    for (std::size_t at; (at = script.find("@SOCKET@")) != std::string::npos;) script.replace(at, 8, socket_path);
    auto child = ChildProcess::spawn("/bin/sh", {"-c", script});
    ASSERT_TRUE(child.has_value());
    pid = child.value().pid();
    auto [sender, receiver] = base::make_channel<ExternalRequest>();
    auto end = std::make_shared<SessionEnd>(std::chrono::seconds(1));
    ExternalMpvSession session{sender,  std::move(receiver), std::move(child).value(), socket_path,
                               socket_folder.value(), sink ? std::move(sink) : page.sink(), running, end,
                               SessionTimes{startup_wait, std::chrono::milliseconds(20)}};
    handle.emplace(std::move(sender), running, std::move(end));
    thread = std::thread([session = std::move(session)]() mutable { external_mpv_thread_main(std::move(session)); });
  }
  ~SessionRun() {
    if (pid > 0) ::kill(pid, SIGKILL);
    handle.reset();
    if (thread.joinable()) thread.join();
  }
};

// mpv's side of a run's socket, on a thread of the test: takes the event and
// then the request connection, keeps the subscriptions (as "event <line>")
// and then every request line, and writes back what `reply` makes
// of each request (nothing: no answer). `talk`, when given, writes on the
// event connection beside the replies. At "quit" it ends the child, as mpv
// ends itself.
class StandInMpv {
 public:
  using Reply = std::function<std::string(const std::string& request)>;

  StandInMpv(SessionRun& run, Reply reply, std::function<void(int events)> talk = {})
      : listener_(listen_at(run.socket_path)),
        thread_([this, pid = run.pid, reply = std::move(reply), talk = std::move(talk)] { serve(pid, reply, talk); }) {}
  // A run that failed may have left it waiting: its connections are cut.
  ~StandInMpv() {
    {
      std::lock_guard lock(mutex_);
      for (int fd : {listener_.get(), events_, replies_}) {
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
      }
    }
    join();
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // The request lines after the set-up's three.
  std::vector<std::string> later_requests() const {
    const std::size_t later = player::watched_by_both().size() + 3;
    std::vector<std::string> all = lines();
    return all.size() > later ? std::vector<std::string>(all.begin() + later, all.end()) : std::vector<std::string>{};
  }
  // Waits until a line holding `part` came; false at the time-out.
  bool wait_for(std::string_view part, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] {
      return std::any_of(lines_.begin(), lines_.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
      });
    });
  }

 private:
  void keep(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
    changed_.notify_all();
  }
  void serve(pid_t pid, const Reply& reply, const std::function<void(int)>& talk) {
    base::UniqueFd events(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    base::UniqueFd replies(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    {
      std::lock_guard lock(mutex_);
      events_ = events.get();
      replies_ = replies.get();
    }
    external::IpcLineReader subscriptions(events.get());
    for (std::size_t i = 0; i < player::watched_by_both().size(); ++i) keep("event " + subscriptions.next().text);
    std::thread talking;
    if (talk) talking = std::thread([&] { talk(events.get()); });
    external::IpcLineReader reader(replies.get());
    for (external::IpcLine line = reader.next(); line.kind == external::IpcLine::Kind::Line; line = reader.next()) {
      keep(line.text);
      if (line.text.find("\"quit\"") != std::string::npos) break;
      const std::string bytes = reply(line.text);
      if (!bytes.empty() && base::send_all(replies.get(), bytes)) break;
    }
    if (talking.joinable()) talking.join();
    // mpv quits: both connections close and the process ends.
    ::kill(pid, SIGTERM);
    std::lock_guard lock(mutex_);
    events_ = replies_ = -1;
  }

  base::UniqueFd listener_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> lines_;  // guarded by `mutex_`
  int events_ = -1;                 // the connections while served; guarded by `mutex_`
  int replies_ = -1;
  std::thread thread_;  // last: it starts once the rest is made
};

}  // namespace palomerine::core::testing
