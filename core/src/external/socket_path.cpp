// socket_path.cpp: the private socket folder and the socket names.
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

}  // namespace

std::filesystem::path socket_base_folder() {
  // An empty or relative TMPDIR would put the socket wherever the program
  // was started from.
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

base::Result<std::filesystem::path, std::string> private_socket_folder(const std::filesystem::path& base) {
  const std::filesystem::path folder = base / ("palomerine-" + std::to_string(::geteuid()));
  const std::string name = "socket folder " + folder.string() + ": ";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return base::unexpected(name + base::os_error_text(errno));
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return base::unexpected(name + base::os_error_text(errno));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    return base::unexpected(name + "not a private folder of this user");
  }
  return folder;
}

std::string next_socket_path(const std::filesystem::path& folder) {
  const std::uint32_t sequence = socket_sequence.fetch_add(1);
  return (folder / ("palomerine-player-" + std::to_string(::getpid()) + "-" + std::to_string(sequence) + ".sock"))
      .string();
}

}  // namespace palomerine::core::external
