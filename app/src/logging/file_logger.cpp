// file_logger.cpp: filtering and the one write per record.
#include "app/src/logging/file_logger.h"

#include <sys/stat.h>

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
    : max_(max), max_file_bytes_(max_file_bytes), file_(std::move(file)) {
  struct stat status {};
  if (file_.valid() && ::fstat(file_.get(), &status) == 0 && status.st_size > 0) {
    file_bytes_ = static_cast<std::uint64_t>(status.st_size);
  }
  full_ = file_bytes_ >= max_file_bytes_;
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
  if (line.size() <= max_file_bytes_ - file_bytes_) {
    file_bytes_ += line.size();
    (void)base::write_all(file_.get(), line);
    return;
  }
  full_ = true;
  lock.unlock();
  // Formatted outside the lock like any line; no other line can come now.
  const std::string notice =
      format_log_line(base::LogLevel::Warn, kLoggingLogTarget, log_file_full_notice(max_file_bytes_), timestamp);
  lock.lock();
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
