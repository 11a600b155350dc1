// file_logger.cpp: filtering and the one write per record.
#include "app/src/logging/file_logger.h"

#include "app/src/logging/log_lines.h"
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

FileLogger::FileLogger(base::LevelFilter max, base::UniqueFd file) : max_(max), file_(std::move(file)) {}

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
    const std::string line = format_log_line(level, target, std::move(message), format_log_timestamp());
    std::lock_guard lock(mutex_);
    if (!file_.valid()) return;
    (void)base::write_all(file_.get(), line);
  } catch (...) {
  }
}

void FileLogger::flush_log_file() {
  try {
    std::lock_guard lock(mutex_);
  } catch (...) {
  }
}

}  // namespace palomerine::app::logging
