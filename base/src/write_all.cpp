// write_all.cpp: one loop for write(2) and send(2).
#include "base/src/write_all.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/src/os_error.h"

namespace palomerine::base {
namespace {

// `call` writes from a pointer and a length and answers as write(2) does.
template <class Call>
int transfer_all(std::string_view bytes, Call call) noexcept {
  while (!bytes.empty()) {
    const ssize_t n = call(bytes.data(), bytes.size());
    // Interrupted before any byte was taken: the same bytes are offered again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // Without this stop, a call that keeps answering 0 would be repeated for ever with the same
    // bytes.
    if (n == 0) return kWroteNothing;
    // After a partial write the next call gets the rest: of 10 bytes with 4 taken, the last 6. A
    // later failure reports only its status, not how much had gone.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

Failure status_failure(int status) {
  if (status == 0) return std::nullopt;
  return write_status_text(status);
}

}  // namespace

int write_all_status(int fd, std::string_view bytes) noexcept {
  return transfer_all(bytes, [fd](const char* data, std::size_t size) { return ::write(fd, data, size); });
}

std::string write_status_text(int status) {
  return status == kWroteNothing ? std::string(kWroteNothingText) : os_error_text(status);
}

Failure write_all(int fd, std::string_view bytes) { return status_failure(write_all_status(fd, bytes)); }

Failure send_all(int socket, std::string_view bytes) {
  // Shares the loop above, so partial sends and EINTR are handled as for write.
  return status_failure(transfer_all(
      bytes, [socket](const char* data, std::size_t size) { return ::send(socket, data, size, MSG_NOSIGNAL); }));
}

}  // namespace palomerine::base
