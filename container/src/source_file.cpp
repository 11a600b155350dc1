// source_file.cpp: reads of a Source over a local file. The file is opened,
// read and closed per read, so no descriptor is held between reads.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <system_error>

#include "base/src/owned.h"
#include "container/src/source_reads.h"

namespace palomerine::container {
namespace {

using base::Result;
using base::unexpected;

// Reads grow the buffer by at most this much at a time, so memory follows
// what the file holds and never a caller's length alone.
constexpr std::uint64_t kReadChunkBytes = 1 << 20;

ContainerError system_error(int code) {
  return ContainerError::http(std::system_category().message(code));
}

}  // namespace

bool is_remote_location(std::string_view location) {
  return location.starts_with("http://") || location.starts_with("https://");
}

Result<Bytes, ContainerError> read_local_file(Source& source, std::uint64_t offset,
                                              std::uint64_t len) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it then fails to seek.
  base::UniqueFd fd(::open(source.url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return unexpected(system_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unexpected(system_error(errno));
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  source.known_size = size;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
    return unexpected(system_error(EINVAL));
  }
  if (::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return unexpected(system_error(errno));
  }
  // Only the bytes the file held when opened: a device such as /dev/zero, whose
  // size reads as 0, never ends and would otherwise fill memory.
  len = offset >= size ? 0 : std::min(len, size - offset);

  Bytes out;
  out.reserve(std::min(len, kReadChunkBytes));
  while (out.size() < len) {
    const std::size_t held = out.size();
    const std::size_t chunk = std::min<std::uint64_t>(len - held, kReadChunkBytes);
    out.resize(held + chunk);
    const ssize_t got = ::read(fd.get(), out.data() + held, chunk);
    if (got < 0 && errno == EINTR) {
      out.resize(held);
      continue;
    }
    if (got < 0) return unexpected(system_error(errno));
    out.resize(held + static_cast<std::size_t>(got));
    if (got == 0) break;  // the file shrank since it was opened
  }
  return out;
}

}  // namespace palomerine::container
