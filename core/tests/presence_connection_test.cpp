// presence_connection_test.cpp: finding the chat client's socket: the search
// folders and their order, and real sockets in a temporary folder: the live
// one wins, a stale one is recorded, a foreign one skipped, and a handshake
// that closes, stalls or claims a huge frame moves on within bounds.
#include "core/src/discord/presence_connection.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "core/src/discord/presence_config.h"
#include "core/tests/fake_chat_client.h"

namespace palomerine::core::discord {
namespace {

namespace fs = std::filesystem;
using testing::FakeChatClient;


EnvLookup env_of(std::map<std::string, std::string> values) {
  return [values](const char* name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(PresenceSearch, BasesInOrderOnceEach) {
  using Paths = std::vector<fs::path>;
  const struct {
    const char* name;
    std::map<std::string, std::string> env;
    Paths bases;
  } kCases[] = {
      {"nothing set", {}, {"/tmp"}},
      {"all four", {{"XDG_RUNTIME_DIR", "/run/user/1"}, {"TMPDIR", "/a"}, {"TMP", "/b"}, {"TEMP", "/c"}},
       {"/run/user/1", "/a", "/b", "/c", "/tmp"}},
      {"the same folder twice", {{"XDG_RUNTIME_DIR", "/run/x"}, {"TMPDIR", "/run/x/"}}, {"/run/x", "/tmp"}},
      {"/tmp in other spellings", {{"TMPDIR", "/tmp/"}, {"TMP", "//tmp/."}}, {"/tmp/"}},
      {"empty and relative folders are skipped", {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", "relative"}, {"TMP", "./x"}},
       {"/tmp"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(presence_socket_bases(env_of(c.env)), c.bases);
  }
}

TEST(PresenceSearch, ElevenFolderFormsOfTenNamesPerBase) {
  const auto candidates = presence_socket_candidates({"/r", "/tmp"});
  ASSERT_EQ(candidates.size(), 2u * 11 * 10);
  EXPECT_EQ(candidates[0], "/r/discord-ipc-0");
  EXPECT_EQ(candidates[9], "/r/discord-ipc-9");
  EXPECT_EQ(candidates[10], "/r/snap.discord/discord-ipc-0");
  EXPECT_EQ(candidates[20], "/r/snap.discord-canary/discord-ipc-0");
  EXPECT_EQ(candidates[30], fs::path("/r/app") / kPresenceFlatpakIds[0] / "discord-ipc-0");
  EXPECT_EQ(candidates[40], fs::path("/r/.flatpak") / kPresenceFlatpakIds[0] / "xdg-run/discord-ipc-0");
  EXPECT_EQ(candidates[109], fs::path("/r/.flatpak") / kPresenceFlatpakIds[3] / "xdg-run/discord-ipc-9");
  EXPECT_EQ(candidates[110], "/tmp/discord-ipc-0");
}

// A socket file that nothing listens on any more.
void make_stale_socket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(PresenceSearch, TheFirstLiveSocketWinsAfterTheHandshake) {
  testing::SocketFolder first, second;
  FakeChatClient client(second.path / "discord-ipc-3", FakeChatClient::ok);
  const auto search = connect_presence_socket(presence_socket_candidates({first.path, second.path}));
  ASSERT_TRUE(search.connection);
  EXPECT_EQ(search.connection->path(), second.path / "discord-ipc-3");
  EXPECT_EQ(search.connection->nonce, 0u);
  EXPECT_TRUE(search.failures.empty());
  EXPECT_EQ(client.wait_frames(1),
            std::vector<std::string>{std::string("0 {\"client_id\":\"") + kPresenceClientId + "\",\"v\":1}"});
}

TEST(PresenceSearch, FailedCandidatesAreRecordedAndTheSearchGoesOn) {
  testing::SocketFolder folder;
  const fs::path base = folder.path;
  make_stale_socket(base / "discord-ipc-0");
  FakeChatClient closing(base / "discord-ipc-1", [](std::uint32_t, const std::string&) {
    return FakeChatClient::Answer{FakeChatClient::frame(2, R"({"code":4000,"message":"Invalid Client ID"})"), true};
  });
  FakeChatClient silent(base / "discord-ipc-2", [](std::uint32_t, const std::string&) { return FakeChatClient::Answer{}; });
  FakeChatClient huge(base / "discord-ipc-3", [](std::uint32_t, const std::string&) {
    return FakeChatClient::Answer{FakeChatClient::frame(1, "").replace(4, 4, "\xff\xff\xff\x7f", 4)};
  });
  FakeChatClient garbage(base / "discord-ipc-4", [](std::uint32_t, const std::string&) {
    return FakeChatClient::Answer{FakeChatClient::frame(1, "not json")};
  });
  FakeChatClient live(base / "discord-ipc-5", FakeChatClient::ok);

  const auto started = std::chrono::steady_clock::now();
  const auto search = connect_presence_socket(presence_socket_candidates({base}), std::chrono::milliseconds(200));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  ASSERT_TRUE(search.connection);
  EXPECT_EQ(search.connection->path(), base / "discord-ipc-5");
  const std::string b = base.string();
  EXPECT_EQ(search.failures,
            (std::vector<std::string>{
                b + "/discord-ipc-0: Connection refused (os error 111)",
                b + "/discord-ipc-1: handshake: discord closed the connection: {\"code\":4000,\"message\":\"Invalid Client ID\"}",
                b + "/discord-ipc-2: handshake: Connection timed out (os error 110)",
                b + "/discord-ipc-3: handshake: frame of 2147483647 bytes is too large",
                b + "/discord-ipc-4: handshake: expected value at line 1 column 2",
            }));
}

TEST(PresenceSearch, ASocketOfAnotherUserIsSkipped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a socket to another user";
  testing::SocketFolder folder;
  FakeChatClient foreign(folder.path / "discord-ipc-0", FakeChatClient::ok);
  ASSERT_EQ(::chown((folder.path / "discord-ipc-0").c_str(), 12345, 12345), 0);
  const auto search = connect_presence_socket(presence_socket_candidates({folder.path}));
  EXPECT_FALSE(search.connection);
  EXPECT_TRUE(search.failures.empty());
  EXPECT_EQ(foreign.connections(), 0);
}

TEST(PresenceSearch, AReplyTrickledByteByByteEndsAtTheFrameDeadline) {
  using namespace std::chrono_literals;
  testing::SocketFolder folder;
  // Every byte comes well within the time-out; the whole frame does not.
  FakeChatClient trickling(folder.path / "discord-ipc-0", [](std::uint32_t, const std::string&) {
    return FakeChatClient::Answer{FakeChatClient::frame(1, R"({"evt":"READY","data":{"padding":")" +
                                                             std::string(60, '.') + R"("}})"),
                                  false, 50ms};
  });
  FakeChatClient live(folder.path / "discord-ipc-1", FakeChatClient::ok);
  const auto search = connect_presence_socket(presence_socket_candidates({folder.path}), 400ms);
  ASSERT_TRUE(search.connection);
  EXPECT_EQ(search.connection->path(), folder.path / "discord-ipc-1");
  EXPECT_EQ(search.failures, std::vector<std::string>{(folder.path / "discord-ipc-0").string() +
                                                      ": handshake: Connection timed out (os error 110)"});
}

TEST(PresenceSearch, OnlyTheSocketItselfIsUsedNeverWhatALinkNames) {
  testing::SocketFolder folder, elsewhere;
  // A socket of ours that is not the chat client's: a link in a shared
  // folder must not lead there.
  FakeChatClient target(elsewhere.path / "other-service", FakeChatClient::ok);
  const fs::path ours = folder.path / "discord-ipc-0";
  fs::create_symlink(elsewhere.path / "other-service", ours);
  const fs::path file = folder.path / "discord-ipc-1";
  std::FILE* made = std::fopen(file.c_str(), "w");
  ASSERT_NE(made, nullptr);
  std::fclose(made);
  if (::geteuid() == 0) {
    // Planted by another user: skipped without a word.
    const fs::path planted = folder.path / "discord-ipc-2";
    fs::create_symlink(elsewhere.path / "other-service", planted);
    ASSERT_EQ(::lchown(planted.c_str(), 12345, 12345), 0);
  }
  const auto search = connect_presence_socket(presence_socket_candidates({folder.path}));
  EXPECT_FALSE(search.connection);
  EXPECT_EQ(search.failures, (std::vector<std::string>{ours.string() + ": not a socket", file.string() + ": not a socket"}));
  EXPECT_EQ(target.connections(), 0);
}

TEST(PresenceSearch, PathsTooLongForASocketAreRecorded) {
  testing::SocketFolder folder;
  const fs::path base = folder.path / std::string(110, 'x');
  ASSERT_TRUE(fs::create_directory(base));
  const fs::path socket = base / "discord-ipc-0";
  std::FILE* file = std::fopen(socket.c_str(), "w");
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  const auto search = connect_presence_socket({socket});
  EXPECT_EQ(search.failures, std::vector<std::string>{socket.string() + ": path too long for a socket address"});
}

}  // namespace
}  // namespace palomerine::core::discord
