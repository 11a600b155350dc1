// writes_take_nothing.h: makes write(2) and send(2) take no bytes, as a full
// device or a broken file system driver may; no descriptor of this machine
// does that on demand. This header defines `write` and `send` for the whole
// test program, passing every other call straight to the kernel: include it
// in one file of a program only.
#pragma once

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace palomerine::rig {

inline thread_local bool t_writes_take_nothing = false;

// While one lives, this thread's writes and sends of one byte or more
// return 0 and leave errno as it was.
class WritesTakeNothing {
 public:
  WritesTakeNothing() { t_writes_take_nothing = true; }
  ~WritesTakeNothing() { t_writes_take_nothing = false; }
  WritesTakeNothing(const WritesTakeNothing&) = delete;
  WritesTakeNothing& operator=(const WritesTakeNothing&) = delete;
};

}  // namespace palomerine::rig

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  if (palomerine::rig::t_writes_take_nothing && count > 0) return 0;
  return ::syscall(SYS_write, fd, bytes, count);
}

extern "C" ssize_t send(int fd, const void* bytes, size_t count, int flags) {
  if (palomerine::rig::t_writes_take_nothing && count > 0) return 0;
  return ::syscall(SYS_sendto, fd, bytes, count, flags, nullptr, 0);
}
