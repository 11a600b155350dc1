// whole_file.cpp: whole-file reads and atomic replacement with POSIX calls.
#include "base/src/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "base/src/number_text.h"
#include "base/src/os_error.h"
#include "base/src/owned.h"
#include "base/src/write_all.h"

namespace palomerine::base {
namespace {

// Temporary files are named like their file plus ".tmp-<pid>-<n>"; the pid
// tells a later start whether the writer may still be at work.
constexpr std::string_view kTempMark = ".tmp-";

// The writer's pid in a temporary file's name, or none for any other name.
std::optional<pid_t> temp_file_writer(std::string_view name) {
  const std::size_t mark = name.rfind(kTempMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  const std::string_view tail = name.substr(mark + kTempMark.size());
  const std::size_t dash = tail.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view count = tail.substr(dash + 1);
  const std::optional<pid_t> pid = read_decimal<pid_t>(tail.substr(0, dash));
  if (!pid || *pid <= 0 || count.empty() || !all_ascii_digits(count)) return std::nullopt;
  return pid;
}

// Whether `pid` names a process that runs (one of another user counts too).
bool process_runs(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

// A new file named like `path` plus ".tmp-<pid>-<n>". O_EXCL: a file of that
// name left by a crashed run is never written through, only skipped.
UniqueFd create_temp_beside(const std::filesystem::path& path, mode_t mode, std::string& temp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path.native() + std::string(kTempMark) + integer_text(::getpid()) + "-" + integer_text(counter++);
    UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.valid() || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return UniqueFd();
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

Result<UniqueFd, int> open_regular_file(const std::filesystem::path& path, int flags, mode_t mode) {
  return open_regular_file_at(AT_FDCWD, path.c_str(), flags, mode);
}

Result<UniqueFd, int> open_regular_file_at(int folder, const char* name, int flags, mode_t mode) {
  UniqueFd fd(::openat(folder, name, flags | O_NONBLOCK | O_CLOEXEC, mode));
  if (!fd.valid()) return unexpected(errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return unexpected(errno);
  if (S_ISDIR(info.st_mode)) return unexpected(EISDIR);
  if (!S_ISREG(info.st_mode)) return unexpected(EINVAL);
  // Reads and writes of a regular file ignore the flag; cleared all the same,
  // so the descriptor behaves as the caller asked for.
  if ((flags & O_NONBLOCK) == 0) (void)::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto opened = open_regular_file(path, O_RDONLY);
  if (!opened.has_value()) return std::nullopt;
  const UniqueFd fd = std::move(opened).value();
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
  auto fail = [&temp](std::string text) -> Failure {
    ::unlink(temp.c_str());
    return text;
  };
  if (Failure failure = write_all(fd.get(), bytes)) return fail(std::move(*failure));
  if (::fsync(fd.get()) != 0) return fail(os_error_text(errno));
  if (::close(fd.release()) != 0) return fail(os_error_text(errno));
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(os_error_text(errno));
  if (const int error = sync_folder(path)) return os_error_text(error);
  return std::nullopt;
}

void remove_stale_temp_files(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().native();
    const std::optional<pid_t> writer = temp_file_writer(name);
    if (!writer || process_runs(*writer)) continue;
    // Not following links: a link of that name is no file we wrote.
    std::error_code kind_error;
    if (!entry.is_regular_file(kind_error) || entry.is_symlink(kind_error)) continue;
    (void)::unlink(entry.path().c_str());
  }
}

std::optional<std::string> read_file_at(int fd, std::uint64_t offset, std::size_t length) {
  std::string bytes(length, '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace palomerine::base
