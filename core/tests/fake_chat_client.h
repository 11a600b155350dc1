// fake_chat_client.h: a folder for test sockets, and a stand-in for the chat
// client's local socket: listens on a Unix socket path, records every frame it receives ("opcode payload")
// and answers each from a script. Its own thread serves one connection at a
// time; the destructor closes everything and joins.
#pragma once

#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace palomerine::core::testing {

// A fresh folder for sockets, removed with its contents at the end.
struct SocketFolder {
  std::filesystem::path path;
  SocketFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "palomerine-ipc-XXXXXX").string();
    if (char* made = ::mkdtemp(pattern.data())) path = made;
  }
  ~SocketFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

class FakeChatClient {
 public:
  // How the client answers a frame: raw bytes to write (empty: none), and
  // whether to close the connection after that. With a gap, the bytes go out
  // one at a time, the gap between each two, as a peer that trickles would
  // send them.
  struct Answer {
    std::string bytes;
    bool hang_up = false;
    std::chrono::milliseconds gap{0};
  };
  using Script = std::function<Answer(std::uint32_t opcode, const std::string& payload)>;

  static std::string frame(std::uint32_t opcode, const std::string& payload) {
    std::string out;
    for (std::uint32_t v : {opcode, static_cast<std::uint32_t>(payload.size())}) {
      for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    }
    return out + payload;
  }
  // Answers every frame with an empty object, as a live client would.
  static Answer ok(std::uint32_t, const std::string&) { return {frame(1, R"({"evt":"READY"})")}; }

  FakeChatClient(const std::filesystem::path& path, Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
      ADD_FAILURE() << "cannot listen on " << path;
      return;
    }
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeChatClient() {
    ::shutdown(listener_, SHUT_RDWR);
    {
      std::lock_guard lock(mutex_);
      if (connection_ >= 0) ::shutdown(connection_, SHUT_RDWR);
      stopping_ = true;
    }
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }

  // The frames received so far.
  std::vector<std::string> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  // Waits (up to 10 s) until `count` frames have arrived.
  std::vector<std::string> wait_frames(std::size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(10), [&] { return frames_.size() >= count; });
    return frames_;
  }
  int connections() {
    std::lock_guard lock(mutex_);
    return connections_;
  }

 private:
  static bool read_exact(int fd, void* out, std::size_t size) {
    auto* p = static_cast<char*>(out);
    while (size > 0) {
      const ssize_t n = ::recv(fd, p, size, 0);
      if (n <= 0) return false;
      p += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

  void serve() {
    while (true) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) {
          ::close(fd);
          return;
        }
        connection_ = fd;
        ++connections_;
      }
      serve_connection(fd);
      {
        std::lock_guard lock(mutex_);
        connection_ = -1;
      }
      ::close(fd);
    }
  }

  void serve_connection(int fd) {
    while (true) {
      std::uint8_t header[8];
      if (!read_exact(fd, header, 8)) return;
      const std::uint32_t opcode = header[0] | header[1] << 8 | header[2] << 16 | std::uint32_t(header[3]) << 24;
      const std::uint32_t length = header[4] | header[5] << 8 | header[6] << 16 | std::uint32_t(header[7]) << 24;
      std::string payload(length, '\0');
      if (!read_exact(fd, payload.data(), length)) return;
      {
        std::lock_guard lock(mutex_);
        frames_.push_back(std::to_string(opcode) + " " + payload);
      }
      changed_.notify_all();
      const Answer answer = script_(opcode, payload);
      if (answer.gap.count() > 0) {
        for (const char byte : answer.bytes) {
          // The reader gave up and closed: the rest is not wanted.
          if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return;
          std::this_thread::sleep_for(answer.gap);
        }
      } else if (!answer.bytes.empty()) {
        (void)::send(fd, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL);
      }
      if (answer.hang_up) return;
    }
  }

  Script script_;
  int listener_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by `mutex_`.
  std::vector<std::string> frames_;
  int connection_ = -1;
  int connections_ = 0;
  bool stopping_ = false;
};

}  // namespace palomerine::core::testing
