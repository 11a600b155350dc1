#include "app/src/platform/linux/fatal_exit.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "app/src/logging/log_targets.h"
#include "base/src/log.h"

namespace palomerine::app::platform {
namespace {

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void exit_with_fatal_log(std::string_view message) {
  LOG_ERROR(kPlatformLogTarget, std::string(message));
  base::flush_log();
  write_all(STDERR_FILENO, "Palomerine: " + std::string(message) + "\n");
  // No destructors and no atexit handlers: nothing of start-up is worth
  // tidying, and the system releases the instance lock with the process.
  ::_exit(1);
}

}  // namespace palomerine::app::platform
