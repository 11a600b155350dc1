// file_logger.cpp: filtering and the one write per record.
#include "app/src/logging/file_logger.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/src/logging/log_lines.h"
#include "app/src/logging/log_targets.h"
#include "base/src/number_text.h"
#include "base/src/write_all.h"

namespace palomerine::app::logging {
namespace {

constexpr std::string_view kOwnTargetPrefix = "palomerine_desktop";
// Targets outside our own code that are still worth their info lines: the
// panic hook, libmpv's messages and the page's console.
constexpr std::string_view kFullTargets[] = {"panic", "mpv", "web"};

bool is_full_target(std::string_view target) {
  if (target.starts_with(kOwnTargetPrefix)) return true;
  for (std::string_view full : kFullTargets) {
    if (target == full) return true;
  }
  return false;
}

std::string notice_line(std::uint64_t max_file_bytes, const LogTimestamp& timestamp) {
  return format_log_line(base::LogLevel::Warn, kLoggingLogTarget, log_file_full_notice(max_file_bytes), timestamp);
}

// Whether the file of `size` bytes ends with the notice's line, as a run that
// stopped it left it: the line after its stamp is the notice's, and it starts
// the file or follows a line break. No record can end that way otherwise: a
// line break in a message is always followed by an indent.
bool ends_with_notice(int fd, std::uint64_t size, std::uint64_t max_file_bytes) {
  const LogTimestamp stamp = format_log_timestamp();
  const std::string expected = notice_line(max_file_bytes, stamp);
  const std::size_t stamp_bytes = stamp.date.size() + 1 + stamp.time.size();
  if (size < expected.size()) return false;
  const std::uint64_t start = size - expected.size();
  std::string tail(expected.size() + (start > 0 ? 1 : 0), '\0');
  std::size_t got = 0;
  while (got < tail.size()) {
    const ssize_t n = ::pread(fd, tail.data() + got, tail.size() - got,
                              static_cast<off_t>(size - tail.size() + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // write-only, or the file shrank
    got += static_cast<std::size_t>(n);
  }
  const std::string_view line = std::string_view(tail).substr(tail.size() - expected.size());
  const bool starts_a_line = start == 0 || tail.front() == '\n';
  return starts_a_line && line.substr(stamp_bytes) == std::string_view(expected).substr(stamp_bytes);
}

}  // namespace

bool log_target_enabled(base::LevelFilter max, base::LogLevel level, std::string_view target) {
  if (!base::level_passes(level, max)) return false;
  if (is_full_target(target)) return true;
  return level == base::LogLevel::Error || level == base::LogLevel::Warn;
}

std::string log_file_full_notice(std::uint64_t max_file_bytes) {
  return "the log file has reached " + base::integer_text(max_file_bytes) +
         " bytes; nothing more is written to it";
}

FileLogger::FileLogger(base::LevelFilter max, base::UniqueFd file, std::uint64_t max_file_bytes)
    : max_(max),
      max_file_bytes_(max_file_bytes),
      notice_bytes_(notice_line(max_file_bytes, format_log_timestamp()).size()),
      file_(std::move(file)) {
  struct stat status {};
  if (file_.valid() && ::fstat(file_.get(), &status) == 0 && status.st_size > 0) {
    file_bytes_ = static_cast<std::uint64_t>(status.st_size);
  }
  full_ = file_bytes_ >= max_file_bytes_ ||
          (file_bytes_ > 0 && ends_with_notice(file_.get(), file_bytes_, max_file_bytes_));
}

bool FileLogger::enabled(base::LogLevel level, std::string_view target) const {
  return log_target_enabled(max_, level, target);
}

void FileLogger::log(base::LogLevel level, std::string_view target, std::string message) {
  log_record(level, target, std::move(message));
}

void FileLogger::flush() { flush_log_file(); }

void FileLogger::log_record(base::LogLevel level, std::string_view target, std::string message) {
  if (!log_target_enabled(max_, level, target)) return;
  // A record that cannot be built (memory gone) is dropped like a failed write:
  // logging must never throw into the code that logs.
  try {
    const LogTimestamp timestamp = format_log_timestamp();
    append_line(format_log_line(level, target, std::move(message), timestamp), timestamp);
  } catch (...) {
  }
}

void FileLogger::append_line(const std::string& line, const LogTimestamp& timestamp) {
  std::unique_lock lock(mutex_);
  if (!file_.valid() || full_) return;
  // Within the bound: a file that came in past it is full from the start.
  const std::uint64_t room = max_file_bytes_ - file_bytes_;
  if (line.size() <= room && notice_bytes_ <= room - line.size()) {
    file_bytes_ += line.size();
    (void)base::write_all(file_.get(), line);
    return;
  }
  full_ = true;
  lock.unlock();
  // Formatted outside the lock like any line; no other line can come now.
  const std::string notice = notice_line(max_file_bytes_, timestamp);
  lock.lock();
  // The room was kept for it; only a file that came in with less has none.
  if (notice.size() > room) return;
  file_bytes_ += notice.size();
  (void)base::write_all(file_.get(), notice);
}

void FileLogger::flush_log_file() {
  try {
    std::lock_guard lock(mutex_);
  } catch (...) {
  }
}

}  // namespace palomerine::app::logging
