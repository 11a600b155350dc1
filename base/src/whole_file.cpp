// whole_file.cpp: whole-file reads and atomic replacement with POSIX calls.
#include "base/src/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "base/src/number_text.h"
#include "base/src/os_error.h"
#include "base/src/owned.h"

namespace palomerine::base {
namespace {

// A new file named like `path` plus ".tmp-<pid>-<n>". O_EXCL: a file of that
// name left by a crashed run is never written through, only skipped.
UniqueFd create_temp_beside(const std::filesystem::path& path, mode_t mode, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path.native() + ".tmp-" + integer_text(::getpid()) + "-" + integer_text(counter++);
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.valid() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueFd();
}

int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// The rename is only durable once the folder's entry is on disk too. File
// systems that cannot flush a folder say EINVAL; the file is in place then.
int sync_folder(const std::filesystem::path& path) {
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  if (::fsync(fd.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

}  // namespace

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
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

Failure write_file_atomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
  std::string temp;
  UniqueFd fd = create_temp_beside(path, mode, temp);
  if (!fd.valid()) return os_error_text(errno);
  auto fail = [&temp](int error) -> Failure {
    ::unlink(temp.c_str());
    return os_error_text(error);
  };
  if (const int error = write_all(fd.get(), bytes)) return fail(error);
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  if (const int error = sync_folder(path)) return os_error_text(error);
  return std::nullopt;
}

}  // namespace palomerine::base
