// presence_connection.h: finding the chat client's local socket, connecting
// and the handshake, and the open connection's frame reads and writes. Used
// by the presence thread only; calls block on the socket up to its time-out.
//
// The search visits world-writable folders such as /tmp, so a socket counts
// only when the file at the path is itself a socket (no link is followed)
// and it and the process listening on it belong to our user.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/json_value.h"
#include "base/src/owned.h"
#include "base/src/result.h"
#include "core/src/discord/presence_frame.h"

namespace palomerine::core::discord {

class PresenceConnection {
 public:
  // Each frame written or read has `timeout` in all.
  PresenceConnection(base::UniqueFd fd, std::filesystem::path path, std::chrono::milliseconds timeout);

  base::Failure write_frame(PresenceOpcode opcode, std::string_view payload);
  base::Result<base::JsonValue, std::string> read_reply();
  const std::filesystem::path& path() const { return path_; }

  std::uint64_t nonce = 0;  // counted up by each request on this connection

 private:
  base::UniqueFd fd_;
  std::filesystem::path path_;
  std::chrono::milliseconds timeout_;
};

// A frame that is not written or read whole within this is given up: a
// stuck or trickling peer must not hold the presence thread for long.
constexpr std::chrono::milliseconds kPresenceSocketTimeout{5000};

// The value of an environment variable, none when unset.
using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// The folders searched: XDG_RUNTIME_DIR, TMPDIR, TMP, TEMP (each when set),
// then /tmp; a folder equal to an earlier one part by part is left out, and
// so are empty and relative ones, which would make the search depend on the
// working folder.
std::vector<std::filesystem::path> presence_socket_bases(const EnvLookup& env);

// Every socket path, in search order: per base, its eleven folder forms, per
// form the names "discord-ipc-0" to "discord-ipc-9".
std::vector<std::filesystem::path> presence_socket_candidates(const std::vector<std::filesystem::path>& bases);

struct PresenceSearch {
  std::optional<PresenceConnection> connection;  // the first that completed the handshake
  std::vector<std::string> failures;             // "path: text" for each failed candidate
};

// Tries the candidates in order: missing and foreign sockets are skipped,
// other failures recorded ("not a socket" for a link or any other file), the
// first completed handshake wins. `timeout` bounds each connect and frame.
PresenceSearch connect_presence_socket(const std::vector<std::filesystem::path>& candidates,
                                       std::chrono::milliseconds timeout = kPresenceSocketTimeout);

}  // namespace palomerine::core::discord
