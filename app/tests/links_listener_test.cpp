// links_listener_test.cpp: the running copy's end of "links.sock" against
// real sockets: what a connection may carry, one connection at a time with
// its receive time-out, other users refused, and a socket left behind by a
// killed copy replaced.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "app/src/platform/linux/links_listener.h"
#include "app/src/platform/linux/single_instance.h"
#include "app/tests/links_test_support.h"
#include "app/tests/temp_dir.h"

namespace palomerine::app::platform {
namespace {

using namespace std::chrono_literals;
using testing::connect_links_client;
using testing::start_test_listener;
using testing::TempDir;

std::string link_of_size(std::size_t size) { return "palomerine:" + std::string(size - 11, 'x'); }

TEST(LinksListener, WhatAConnectionMayCarry) {
  TempDir dir;
  auto links = start_test_listener(dir.path());
  const struct {
    const char* name;
    std::string sent;
    std::optional<std::string> link;
  } kCases[] = {
      {"a link, trimmed, case kept", " \n PaLoMeRiNe://open?id=tt1\t", "PaLoMeRiNe://open?id=tt1"},
      {"8,192 bytes", link_of_size(8192), link_of_size(8192)},
      {"8,193 bytes", link_of_size(8193), std::nullopt},
      {"the connection's cap of white space around a link",
       std::string(16'384 - 20, ' ') + "palomerine:x" + std::string(8, ' '), "palomerine:x"},
      {"one byte over the connection's cap", std::string(16'384 - 20, ' ') + "palomerine:x" + std::string(9, ' '),
       std::nullopt},
      {"a flood", std::string(1 << 20, 'p'), std::nullopt},
      {"not UTF-8", "palomerine:\xff", std::nullopt},
      {"another scheme", "https://example.com/", std::nullopt},
      {"nothing", "", std::nullopt},
  };
  int marker = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // A flood is cut off unread, so its writer may see the connection reset.
    (void)send_link_to_running_copy(dir.path(), c.sent);
    // Connections are served in order: a marker after each case shows that
    // the case itself gave nothing more.
    const std::string next_marker = "palomerine:marker-" + std::to_string(++marker);
    ASSERT_EQ(send_link_to_running_copy(dir.path(), next_marker), std::nullopt);
    if (c.link) {
      EXPECT_EQ(links->next(), *c.link);
    }
    EXPECT_EQ(links->next(), next_marker);
  }
}

TEST(LinksListener, SilentClientIsDroppedAfterTwoSecondsAndTheNextIsServed) {
  TempDir dir;
  auto links = start_test_listener(dir.path());
  base::UniqueFd silent = connect_links_client(dir.path());
  ASSERT_TRUE(silent.valid());
  // Sent while the silent client holds the listener; taken up once it is dropped.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(send_link_to_running_copy(dir.path(), "palomerine:next"), std::nullopt);
  EXPECT_EQ(links->next(), "palomerine:next");
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
  char byte = 0;
  EXPECT_EQ(::recv(silent.get(), &byte, 1, MSG_DONTWAIT), 0) << "the listener closed the silent connection";
}

TEST(LinksListener, PeerCheck) {
  const struct {
    std::optional<uid_t> peer;
    uid_t own;
    bool allowed;
  } kCases[] = {
      {1000, 1000, true},
      {0, 0, true},
      {1001, 1000, false},
      {0, 1000, false},  // not even root: it has no links to hand over
      {std::nullopt, 1000, false},
  };
  for (const auto& c : kCases) EXPECT_EQ(links_peer_allowed(c.peer, c.own), c.allowed);
}

// A process of another user that gets through to the socket (its mode opened
// up by hand here) is still not heard.
TEST(LinksListener, AnotherUsersLinkIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  auto links = start_test_listener(dir.path());
  const auto address = links_socket_address(dir.path());
  ASSERT_TRUE(address.has_value());
  ::chmod(address.value().sun_path, 0666);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls between fork and exit.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0) ::_exit(3);
    const char link[] = "palomerine:from-another-user";
    if (::send(socket, link, sizeof link - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof link - 1)) ::_exit(4);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The listener may close the refused connection before the child's send
  // is done, which then fails (4); either way the link must not arrive.
  ASSERT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4))
      << "child status " << status;

  ASSERT_EQ(send_link_to_running_copy(dir.path(), "palomerine:own"), std::nullopt);
  EXPECT_EQ(links->next(), "palomerine:own");
}

TEST(LinksListener, StaleSocketOfAKilledCopyIsReplaced) {
  TempDir dir;
  const auto address = links_socket_address(dir.path());
  ASSERT_TRUE(address.has_value());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0 ||
        ::listen(socket, 4) != 0) {
      ::_exit(1);
    }
    const char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);

  ASSERT_TRUE(std::filesystem::exists(address.value().sun_path));
  EXPECT_EQ(send_link_to_running_copy(dir.path(), "palomerine:lost"), "Connection refused (os error 111)");

  auto links = start_test_listener(dir.path());
  struct stat info {};
  ASSERT_EQ(::stat(address.value().sun_path, &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(send_link_to_running_copy(dir.path(), "palomerine:after"), std::nullopt);
  EXPECT_EQ(links->next(), "palomerine:after");
}

TEST(LinksListener, DataPathTooLongForASocketAddress) {
  // sun_path holds 108 bytes with the terminating NUL.
  const std::string tail = "/" + std::string(kLinksSocketName);
  const std::filesystem::path fits = "/" + std::string(107 - tail.size() - 1, 'd');
  const std::filesystem::path too_long = "/" + std::string(108 - tail.size() - 1, 'd');
  EXPECT_TRUE(links_socket_address(fits).has_value());
  ASSERT_FALSE(links_socket_address(too_long).has_value());
  EXPECT_EQ(links_socket_address(too_long).error(), ENAMETOOLONG);
  EXPECT_EQ(send_link_to_running_copy(too_long, "palomerine:x"), "File name too long (os error 36)");
  const auto bound = bind_links_socket(too_long);
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(bound.error(), "File name too long (os error 36)");
}

TEST(LinksListener, BindFailsInAMissingFolder) {
  TempDir dir;
  const auto bound = bind_links_socket(dir.path() / "missing");
  ASSERT_FALSE(bound.has_value());
  EXPECT_EQ(bound.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace palomerine::app::platform
