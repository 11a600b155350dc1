// canned_server.h: a loopback server that answers every connection with the
// same bytes, whatever was asked, and keeps the raw text of each request: for
// answers no sound server makes and for checking the request's exact lines.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/src/owned.h"

namespace palomerine::container {

class CannedHttpServer {
 public:
  explicit CannedHttpServer(std::string answer) : answer_(std::move(answer)) {
    listener_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port was left at 0, so the kernel picks a free one and getsockname reads it back. If a
    // step fails, no thread starts and port_ stays 0.
    if (!listener_.valid() || ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_.get(), 8) != 0 ||
        ::getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~CannedHttpServer() {
    // run sees the flag between clients, within one poll of 50 ms when idle; a client being served
    // is finished first. The thread is not joinable if the setup failed.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  CannedHttpServer(const CannedHttpServer&) = delete;
  CannedHttpServer& operator=(const CannedHttpServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  // Waits at most this long for a client to connect or to finish its request.
  static constexpr int kPollMillis = 50;
  // Only polls without data count, and the count is not reset: 40 of 50 ms allow a client about 2
  // seconds of silence in total.
  static constexpr int kRequestPolls = 40;
  static constexpr std::size_t kMaxRequest = 64 << 10;

  void run() {
    while (!stop_) {
      pollfd ready{listener_.get(), POLLIN, 0};
      if (::poll(&ready, 1, kPollMillis) <= 0) continue;
      base::UniqueFd client(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (client.valid()) serve(client.get());
    }
  }

  void serve(int client) {
    std::string request;
    char buffer[4096];
    // Reading stops at the blank line that ends the headers, without waiting for a body. The whole
    // text is searched each time, so a terminator split over two receives is found.
    for (int polls = 0; polls < kRequestPolls && request.find("\r\n\r\n") == std::string::npos &&
                        request.size() < kMaxRequest;) {
      pollfd ready{client, POLLIN, 0};
      if (::poll(&ready, 1, kPollMillis) <= 0) {
        ++polls;
        continue;
      }
      const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    {
      // Recorded before the answer goes out, so a test that has received the answer will find its
      // request here. Incomplete requests are kept too.
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    for (std::size_t sent = 0; sent < answer_.size();) {
      // MSG_NOSIGNAL turns a client that hung up into an error return instead of a SIGPIPE that
      // would end the test process.
      const ssize_t put = ::send(client, answer_.data() + sent, answer_.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) break;
      sent += static_cast<std::size_t>(put);
    }
    ::shutdown(client, SHUT_WR);
  }

  const std::string answer_;
  base::UniqueFd listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace palomerine::container
