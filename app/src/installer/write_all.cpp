// write_all.cpp: the write loop.
#include "app/src/installer/write_all.h"

#include <unistd.h>

#include <cerrno>

#include "base/src/os_error.h"

namespace palomerine::app::installer {

// Repeats write() on the rest of the buffer until none is left or a call fails.
base::Failure write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    // A signal came before any byte was taken, so the same bytes go again.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return base::os_error_text(errno);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace palomerine::app::installer
