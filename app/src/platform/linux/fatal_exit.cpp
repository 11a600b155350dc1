#include "app/src/platform/linux/fatal_exit.h"

#include <unistd.h>

#include <string>

#include "app/src/logging/log_targets.h"
#include "base/src/log.h"
#include "base/src/write_all.h"

namespace palomerine::app::platform {

void exit_with_fatal_log(std::string_view message) {
  LOG_ERROR(kPlatformLogTarget, std::string(message));
  base::flush_log();
  // Whatever stops the line, the process ends next: nothing to report to.
  base::write_all_status(STDERR_FILENO, "Palomerine: " + std::string(message) + "\n");
  // No destructors and no atexit handlers: nothing of start-up is worth
  // tidying, and the system releases the instance lock with the process.
  ::_exit(1);
}

}  // namespace palomerine::app::platform
