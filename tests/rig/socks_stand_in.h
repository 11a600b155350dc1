// socks_stand_in.h: a SOCKS4 and SOCKS4a proxy on 127.0.0.1 and a free port,
// for tests of requests that go through one. It takes CONNECT requests,
// connects where it is asked (a host name that SOCKS4a sends is looked up
// here), grants the request and relays bytes both ways until either side
// ends. It records each request.
//
// The constructor starts the listening thread; the destructor wakes and joins
// it and every connection's thread. Every method may be called from any thread
// while it runs.
//
//   SocksStandIn socks;
//   ScopedEnv proxy{"http_proxy", socks.address("socks4a")};
//   ... fetch through it ...
//   EXPECT_EQ(socks.requests().at(0).host, "127.0.0.1");
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace palomerine::rig {

class SocksStandIn {
 public:
  struct Request {
    bool by_name = false;  // SOCKS4a: the host came as a name
    std::string host;      // the name, or the IPv4 address as text
    std::uint16_t port = 0;
    std::string user;  // the user id the client sent
  };

  SocksStandIn();
  ~SocksStandIn();
  SocksStandIn(const SocksStandIn&) = delete;
  SocksStandIn& operator=(const SocksStandIn&) = delete;

  // 0 when no port could be bound.
  std::uint16_t port() const { return port_; }
  // "<scheme>://127.0.0.1:<port>/", as a proxy variable names it.
  std::string address(std::string_view scheme) const;
  // The CONNECT requests taken so far, in order.
  std::vector<Request> requests() const;

 private:
  void accept_loop();
  void serve(int client);

  int listener_ = -1;
  int wake_ = -1;  // an eventfd that, once written, ends every wait
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;    // under mutex_
  std::vector<std::thread> served_;  // under mutex_; joined by the destructor
  std::thread acceptor_;
};

}  // namespace palomerine::rig
