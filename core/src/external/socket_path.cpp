// socket_path.cpp: the socket's folder and the socket names.
#include "core/src/external/socket_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "base/src/os_error.h"

namespace palomerine::core::external {
namespace {

std::atomic<std::uint32_t> socket_sequence{0};

bool is_private_folder(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Where fresh folders go when no base is given (player_socket_folder).
std::filesystem::path socket_base_folder() {
  // An empty or relative TMPDIR would put the socket wherever the program
  // was started from.
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

}  // namespace

base::Result<SocketFolder, std::string> player_socket_folder(const std::filesystem::path& base) {
  if (base.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && is_private_folder(runtime)) return SocketFolder{runtime, false};
  }
  const std::filesystem::path in = base.empty() ? socket_base_folder() : base;
  // A random name made only if it did not exist, with mode 0700: nobody can
  // take it first or get in afterwards.
  std::string pattern = (in / "palomerine-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    return base::unexpected("socket folder in " + in.string() + ": " + base::os_error_text(errno));
  }
  return SocketFolder{pattern, true};
}

void remove_player_socket(const std::string& socket_path, const SocketFolder& folder) {
  ::unlink(socket_path.c_str());
  if (folder.made) ::rmdir(folder.path.c_str());
}

std::string next_socket_path(const std::filesystem::path& folder) {
  const std::uint32_t sequence = socket_sequence.fetch_add(1);
  return (folder / ("palomerine-player-" + std::to_string(::getpid()) + "-" + std::to_string(sequence) + ".sock"))
      .string();
}

}  // namespace palomerine::core::external
