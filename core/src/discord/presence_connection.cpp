#include "core/src/discord/presence_connection.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/src/json_writer.h"
#include "base/src/os_error.h"
#include "base/src/utf8.h"
#include "core/src/discord/presence_config.h"

namespace palomerine::core::discord {
namespace {

namespace fs = std::filesystem;

base::Failure read_exact(int fd, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::recv(fd, out.data() + done, out.size() - done, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      return "unexpected end of file";
    } else if (errno != EINTR) {
      return base::os_error_text(errno);
    }
  }
  return std::nullopt;
}

base::Failure write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL: a peer that went away is an error here, not a SIGPIPE.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
    } else if (errno != EINTR) {
      return base::os_error_text(errno);
    }
  }
  return std::nullopt;
}

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::string path_text(const fs::path& path) { return base::to_valid_utf8(path.native()); }

enum class Attempt { Missing, Foreign, Failed, Connected };

// Connects to `path`; a socket file or listener of another user is foreign.
Attempt connect_socket(const fs::path& path, std::chrono::milliseconds timeout, base::UniqueFd& out,
                       std::string& error) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return Attempt::Missing;
    error = base::os_error_text(errno);
    return Attempt::Failed;
  }
  if (S_ISSOCK(info.st_mode) && info.st_uid != ::geteuid()) return Attempt::Foreign;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) {
    error = "path too long for a socket address";
    return Attempt::Failed;
  }
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) {
    error = base::os_error_text(errno);
    return Attempt::Failed;
  }
  set_timeouts(fd.get(), timeout);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (errno == ENOENT) return Attempt::Missing;
    error = base::os_error_text(errno);
    return Attempt::Failed;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
    return Attempt::Foreign;
  }
  out = std::move(fd);
  return Attempt::Connected;
}

std::string handshake_json() {
  std::string out;
  base::JsonWriter w(out);
  w.begin_object();
  w.key("client_id");
  w.string(kPresenceClientId);
  w.key("v");
  w.integer(1);
  w.end_object();
  return out;
}

}  // namespace

PresenceConnection::PresenceConnection(base::UniqueFd fd, fs::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

base::Failure PresenceConnection::write_frame(PresenceOpcode opcode, std::string_view payload) {
  const int fd = fd_.get();
  return write_presence_frame([fd](std::span<const std::uint8_t> bytes) { return write_all(fd, bytes); }, opcode,
                              payload);
}

base::Result<base::JsonValue, std::string> PresenceConnection::read_reply() {
  const int fd = fd_.get();
  return read_presence_reply([fd](std::span<std::uint8_t> out) { return read_exact(fd, out); });
}

std::vector<fs::path> presence_socket_bases(const EnvLookup& env) {
  std::vector<fs::path> bases;
  std::vector<std::vector<fs::path>> seen;  // the parts of each base taken
  auto add = [&](const fs::path& base) {
    if (!base.is_absolute()) return;
    // Part by part, so that "/tmp/", "/tmp/." and "/tmp" are one folder.
    std::vector<fs::path> parts;
    for (const auto& part : base) {
      if (!part.empty() && part != ".") parts.push_back(part);
    }
    if (std::find(seen.begin(), seen.end(), parts) != seen.end()) return;
    seen.push_back(std::move(parts));
    bases.push_back(base);
  };
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    if (auto value = env(name)) add(fs::path(*value));
  }
  add("/tmp");
  return bases;
}

std::vector<fs::path> presence_socket_candidates(const std::vector<fs::path>& bases) {
  std::vector<fs::path> folders;
  for (const auto& base : bases) {
    folders.push_back(base);
    folders.push_back(base / "snap.discord");
    folders.push_back(base / "snap.discord-canary");
    for (const char* id : kPresenceFlatpakIds) {
      folders.push_back(base / "app" / id);
      folders.push_back(base / ".flatpak" / id / "xdg-run");
    }
  }
  std::vector<fs::path> candidates;
  candidates.reserve(folders.size() * 10);
  for (const auto& folder : folders) {
    for (char digit = '0'; digit <= '9'; ++digit) candidates.push_back(folder / (std::string("discord-ipc-") + digit));
  }
  return candidates;
}

PresenceSearch connect_presence_socket(const std::vector<fs::path>& candidates, std::chrono::milliseconds timeout) {
  static const std::string kHandshake = handshake_json();
  PresenceSearch search;
  for (const auto& path : candidates) {
    base::UniqueFd fd;
    std::string error;
    const Attempt attempt = connect_socket(path, timeout, fd, error);
    if (attempt == Attempt::Missing || attempt == Attempt::Foreign) continue;
    if (attempt == Attempt::Failed) {
      search.failures.push_back(path_text(path) + ": " + error);
      continue;
    }
    PresenceConnection connection(std::move(fd), path);
    base::Failure failure = connection.write_frame(PresenceOpcode::Handshake, kHandshake);
    if (!failure) {
      auto reply = connection.read_reply();
      if (!reply.has_value()) failure = reply.error();
    }
    if (failure) {
      search.failures.push_back(path_text(path) + ": handshake: " + *failure);
      continue;
    }
    search.connection = std::move(connection);
    return search;
  }
  return search;
}

}  // namespace palomerine::core::discord
