#include "app/src/platform/linux/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include "app/src/logging/log_targets.h"
#include "app/src/platform/linux/os_error.h"
#include "base/src/log.h"
#include "base/src/path_text.h"
#include "base/src/whole_file.h"
#include "base/src/write_all.h"

namespace palomerine::app::platform {
namespace {

// A running copy that has stopped reading would otherwise hold this start for
// ever once the socket's queue is full; a link is small, so a working copy
// takes it at once.
constexpr timeval kSendTimeout = {2, 0};

}  // namespace

InstanceLock take_instance_lock(const std::filesystem::path& data_dir, LockCall lock_call) {
  if (!lock_call) lock_call = ::flock;
  const std::filesystem::path path = data_dir / kInstanceLockName;
  // Without the file (or with a named pipe or device in its place, which must
  // not block start-up) there is no telling whether another copy runs; this
  // one runs as if it were the only one.
  auto opened = base::open_regular_file(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!opened.has_value()) return {};
  base::UniqueFd file = std::move(opened).value();
  for (;;) {
    if (lock_call(file.get(), LOCK_EX | LOCK_NB) == 0) return {false, std::move(file)};
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EWOULDBLOCK) return {true, {}};
    // A file system without locks (some network mounts), or no lock left.
    LOG_WARN(kPlatformLogTarget, "single instance: could not lock " + base::path_text(path) + ": " +
                                     os_error_text(error));
    return {};
  }
}

base::Result<sockaddr_un, int> links_socket_address(const std::filesystem::path& data_dir) {
  const std::string path = (data_dir / kLinksSocketName).native();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof(address.sun_path)) return base::unexpected(ENAMETOOLONG);
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

base::Failure send_link_to_running_copy(const std::filesystem::path& data_dir, std::string_view link) {
  const auto address = links_socket_address(data_dir);
  if (!address.has_value()) return os_error_text(address.error());
  base::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return os_error_text(errno);
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &kSendTimeout, sizeof kSendTimeout);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0) {
    return os_error_text(errno);
  }
  return base::send_all(socket.get(), link);
}

void hand_over_to_running_copy(const std::filesystem::path& data_dir, const std::optional<std::string>& link) {
  // The running copy raises its window only for a link, so the line says
  // so only when one went through.
  if (!link) {
    LOG_INFO(kAppLogTarget, "already running; no deep link to hand over");
    return;
  }
  if (base::Failure failure = send_link_to_running_copy(data_dir, *link)) {
    LOG_WARN(kPlatformLogTarget, "links: could not reach the running copy: " + *failure);
    LOG_INFO(kAppLogTarget, "already running; the deep link was lost");
    return;
  }
  LOG_INFO(kAppLogTarget, "already running; brought its window forward");
}

}  // namespace palomerine::app::platform
