#include "app/src/platform/linux/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "app/src/platform/linux/os_error.h"
#include "base/src/number_text.h"
#include "base/src/owned.h"

namespace palomerine::app::platform {
namespace {

// A new file named like `path` plus ".tmp-<pid>-<n>", in the same folder so
// the rename stays within one file system. Created with mode 0666 so that the
// umask gives the file the same rights a plain create would; mkstemp's 0600
// would quietly narrow them.
base::UniqueFd create_temp_beside(const std::filesystem::path& path, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path.native() + ".tmp-" + base::integer_text(::getpid()) + "-" + base::integer_text(counter++);
    base::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.valid() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return base::UniqueFd();
}

}  // namespace

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    if (static_cast<std::size_t>(n) > max_bytes - bytes.size()) return std::nullopt;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

base::Failure write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
  std::string temp;
  base::UniqueFd fd = create_temp_beside(path, temp);
  if (!fd.valid()) return os_error_text(errno);
  auto fail = [&temp](int error) -> base::Failure {
    ::unlink(temp.c_str());
    return os_error_text(error);
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return std::nullopt;
}

}  // namespace palomerine::app::platform
