// single_instance.h: one running copy per data folder. The first copy holds
// an exclusive lock on "instance.lock" in the data folder for its whole life;
// a later start that finds the lock taken hands its deep link to the running
// copy over "links.sock" (links_listener.h) and ends. Start-up's main thread,
// before any window exists.
#pragma once

#include <sys/un.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/owned.h"
#include "base/src/result.h"

namespace palomerine::app::platform {

inline constexpr std::string_view kInstanceLockName = "instance.lock";
inline constexpr std::string_view kLinksSocketName = "links.sock";

// The outcome of taking the lock. Either another copy holds it, or this copy
// runs: holding it through `file`, or without a guard when the lock file
// cannot be opened or locked for a reason other than another copy.
struct InstanceLock {
  bool another_copy_runs = false;
  base::UniqueFd file;  // closing it releases the lock
};

// The system call that locks; tests hand in one that fails on purpose.
using LockCall = int (*)(int fd, int operation);

// Opens (creating, truncating) "instance.lock" in `data_dir` and locks it
// without waiting. Only "would block" means another copy runs; any other
// failure of the lock is logged and the copy runs unguarded, since a
// start that never opens its window would be worse than two copies.
InstanceLock take_instance_lock(const std::filesystem::path& data_dir, LockCall lock_call = nullptr);

// The Unix socket address of "links.sock" in `data_dir`, or ENAMETOOLONG when
// the path does not fit the address with its terminating NUL (108 bytes).
base::Result<sockaddr_un, int> links_socket_address(const std::filesystem::path& data_dir);

// Connects to "links.sock" in `data_dir` and writes `link` whole; no answer is
// awaited. The failure is the system's error text.
base::Failure send_link_to_running_copy(const std::filesystem::path& data_dir, std::string_view link);

// The whole hand-over of a later start: sends `link` when there is one and
// logs how it went. The caller then ends the process with status 0.
void hand_over_to_running_copy(const std::filesystem::path& data_dir, const std::optional<std::string>& link);

}  // namespace palomerine::app::platform
