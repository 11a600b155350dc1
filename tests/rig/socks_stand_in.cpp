#include "tests/rig/socks_stand_in.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

namespace palomerine::rig {
namespace {

// The longest user id or host name taken; a longer one ends the connection.
constexpr std::size_t kMaxField = 255;

// Waits until `fd` can be read or the stand-in stops: false once it stops.
bool wait_readable(int fd, int wake) {
  std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wake, POLLIN, 0}}};
  for (;;) {
    const int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0 && fds[1].revents == 0;
  }
}

bool read_exact(int fd, int wake, char* out, std::size_t size) {
  for (std::size_t got = 0; got < size;) {
    if (!wait_readable(fd, wake)) return false;
    const ssize_t n = ::recv(fd, out + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// A text ended by a NUL.
std::optional<std::string> read_field(int fd, int wake) {
  std::string field;
  for (char c = 0;;) {
    if (!read_exact(fd, wake, &c, 1)) return std::nullopt;
    if (c == '\0') return field;
    if (field.size() == kMaxField) return std::nullopt;
    field += c;
  }
}

bool send_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A socket connected to the IPv4 address of `host` (a name or an address);
// -1 when there is none.
int connect_to(const std::string& host, std::uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    ::close(fd);
    fd = -1;
  }
  ::freeaddrinfo(found);
  return fd;
}

// Copies bytes both ways until either side ends or the stand-in stops.
void relay(int a, int b, int wake) {
  std::array<pollfd, 3> fds{{{a, POLLIN, 0}, {b, POLLIN, 0}, {wake, POLLIN, 0}}};
  std::array<char, 16384> buffer;
  for (;;) {
    const int ready = ::poll(fds.data(), fds.size(), -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || fds[2].revents != 0) return;
    for (std::size_t side = 0; side < 2; ++side) {
      if (fds[side].revents == 0) continue;
      const ssize_t n = ::recv(fds[side].fd, buffer.data(), buffer.size(), 0);
      if (n <= 0 || !send_all(fds[1 - side].fd, buffer.data(), static_cast<std::size_t>(n))) return;
    }
  }
}

}  // namespace

SocksStandIn::SocksStandIn() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ >= 0 && wake_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      ::listen(listener_, 16) == 0 && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }
}

SocksStandIn::~SocksStandIn() {
  if (wake_ >= 0) {
    const std::uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }
  if (acceptor_.joinable()) acceptor_.join();
  // The acceptor has ended, so no thread is added any more.
  for (std::thread& thread : served_) thread.join();
  if (listener_ >= 0) ::close(listener_);
  if (wake_ >= 0) ::close(wake_);
}

std::string SocksStandIn::address(std::string_view scheme) const {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<SocksStandIn::Request> SocksStandIn::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void SocksStandIn::accept_loop() {
  while (wait_readable(listener_, wake_)) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const std::lock_guard lock(mutex_);
    served_.emplace_back([this, client] {
      serve(client);
      ::close(client);
    });
  }
}

// One client: its request (version 4, CONNECT, port, IPv4 address, user id
// and, after SOCKS4a's address 0.0.0.x, a host name), the answer, the relay.
void SocksStandIn::serve(int client) {
  std::array<unsigned char, 8> head{};
  if (!read_exact(client, wake_, reinterpret_cast<char*>(head.data()), head.size()) || head[0] != 4 || head[1] != 1) {
    return;
  }
  Request request;
  request.port = static_cast<std::uint16_t>(head[2] << 8 | head[3]);
  std::optional<std::string> user = read_field(client, wake_);
  if (!user) return;
  request.user = std::move(*user);
  if (head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] != 0) {
    std::optional<std::string> name = read_field(client, wake_);
    if (!name) return;
    request.by_name = true;
    request.host = std::move(*name);
  } else {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, head.data() + 4, text, sizeof text);
    request.host = text;
  }
  {
    const std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  const int target = connect_to(request.host, request.port);
  const char answer[8] = {0, static_cast<char>(target >= 0 ? 0x5A : 0x5B), 0, 0, 0, 0, 0, 0};
  if (send_all(client, answer, sizeof answer) && target >= 0) relay(client, target, wake_);
  if (target >= 0) ::close(target);
}

}  // namespace palomerine::rig
