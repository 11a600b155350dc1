// file_logger.cpp: filtering and the one write per record.
#include "app/src/logging/file_logger.h"

#include <sys/stat.h>

#include "app/src/logging/log_lines.h"
#include "app/src/logging/log_targets.h"
#include "base/src/number_text.h"
#include "base/src/whole_file.h"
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
// stopped it left it: the line starts the file or follows a line break, opens
// with a stamp (`stamp_bytes` long) and goes on as `expected`'s. Only the
// logger starts a line with a stamp: a line break in a message is always
// followed by an indent, so no text a record carries can pass for the notice.
bool ends_with_notice(int fd, std::uint64_t size, std::string_view expected, std::size_t stamp_bytes) {
  if (size < expected.size()) return false;
  const std::uint64_t start = size - expected.size();
  const std::size_t length = expected.size() + (start > 0 ? 1 : 0);
  const std::optional<std::string> read = base::read_file_at(fd, size - length, length);
  if (!read || read->size() != length) return false;  // write-only, or the file shrank
  const std::string& tail = *read;
  const std::string_view line = std::string_view(tail).substr(tail.size() - expected.size());
  const bool starts_a_line = start == 0 || tail.front() == '\n';
  return starts_a_line && is_log_timestamp(line.substr(0, stamp_bytes)) &&
         line.substr(stamp_bytes) == expected.substr(stamp_bytes);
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
      file_(std::move(file)) {
  const LogTimestamp now = format_log_timestamp();
  const std::string notice = notice_line(max_file_bytes_, now);
  notice_bytes_ = notice.size();
  struct stat status {};
  if (file_.valid() && ::fstat(file_.get(), &status) == 0 && status.st_size > 0) {
    file_bytes_ = static_cast<std::uint64_t>(status.st_size);
  }
  const std::size_t stamp_bytes = now.date.size() + 1 + now.time.size();
  full_ = file_bytes_ >= max_file_bytes_ ||
          (file_bytes_ > 0 && ends_with_notice(file_.get(), file_bytes_, notice, stamp_bytes));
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
