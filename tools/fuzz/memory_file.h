// memory_file.h: one memory-backed file for a fuzz target's whole run,
// rewritten for each input. Readers open it by its /proc path on every read,
// as they open a file on disk, so the targets reach the same code the app
// runs on its files.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace palomerine::fuzz {

struct MemoryFile {
  int fd = -1;
  std::string path;

  explicit MemoryFile(const char* name) {
    fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) std::abort();
    path = "/proc/self/fd/" + std::to_string(fd);
  }

  void write(const std::uint8_t* data, std::size_t size) const {
    if (::ftruncate(fd, 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) std::abort();
      done += static_cast<std::size_t>(n);
    }
  }
};

}  // namespace palomerine::fuzz
