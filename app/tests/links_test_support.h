// links_test_support.h: the test's side of "links.sock": a listener whose
// links land in a queue the test waits on, and a raw client connection.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/src/platform/linux/links_listener.h"
#include "app/src/platform/linux/single_instance.h"

namespace palomerine::app::testing {

// Links from the listener thread, in arrival order.
class LinkQueue {
 public:
  void push(std::string link) {
    {
      std::lock_guard lock(mutex_);
      links_.push_back(std::move(link));
    }
    ready_.notify_all();
  }
  // The next link, or none when none comes within `limit`.
  std::optional<std::string> next(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, limit, [this] { return !links_.empty(); })) return std::nullopt;
    std::string link = std::move(links_.front());
    links_.pop_front();
    return link;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> links_;
};

// Starts the real listener on "links.sock" in `data_dir`. Its thread is
// detached and stays blocked in accept after the test.
inline std::shared_ptr<LinkQueue> start_test_listener(const std::filesystem::path& data_dir) {
  auto queue = std::make_shared<LinkQueue>();
  platform::start_links_listener(data_dir, [queue](std::string link) { queue->push(std::move(link)); });
  return queue;
}

// A client connected to "links.sock" in `data_dir`; invalid when it cannot connect.
inline base::UniqueFd connect_links_client(const std::filesystem::path& data_dir) {
  const auto address = platform::links_socket_address(data_dir);
  if (!address.has_value()) return {};
  base::UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0) {
    return {};
  }
  return client;
}

}  // namespace palomerine::app::testing
