// write_all.h: whole buffers written to a file descriptor or sent on a
// socket, for our own files, the log, pipes and the sockets of local peers.
// Any thread; each call blocks as the descriptor does.
#pragma once

#include <string_view>

#include "base/src/result.h"

namespace palomerine::base {

// Why a whole-buffer write ended early when no errno value says it: a call
// that took no bytes leaves errno as an earlier call set it, so its number
// would name some other fault.
inline constexpr int kWroteNothing = -1;
inline constexpr std::string_view kWroteNothingText = "a write took no bytes";

// Writes every byte of `bytes` to `fd`, going on after partial writes and
// interruptions. 0 when all went; otherwise the errno value of the call that
// failed, or kWroteNothing. Allocates nothing and calls only write(2), so a
// last message on the way out of a failing process can use it.
int write_all_status(int fd, std::string_view bytes) noexcept;

// os_error_text for an errno value, kWroteNothingText for kWroteNothing.
std::string write_status_text(int status);

// write_all_status as a text: empty when all went.
Failure write_all(int fd, std::string_view bytes);

// The same through send(2) on a socket, with MSG_NOSIGNAL: a peer that went
// away is this call's error, never a SIGPIPE that ends the process.
Failure send_all(int socket, std::string_view bytes);

}  // namespace palomerine::base
