// file_logger.h: FileLogger, the program's one logger. It filters records by
// level and target, redacts and formats them, and appends one line per record
// to the log file. Any thread may log; each line is one write under one lock,
// so lines of different threads never interleave.
#pragma once

#include <mutex>
#include <string>
#include <string_view>

#include "base/src/log.h"
#include "base/src/owned.h"

namespace palomerine::app::logging {

// Whether a record of `level` and `target` is written under the maximum `max`:
// our own targets (those beginning "palomerine_desktop", the core library's
// too) and "panic", "mpv" and "web" at any level that passes; other libraries
// at error and warn only.
bool log_target_enabled(base::LevelFilter max, base::LogLevel level, std::string_view target);

class FileLogger final : public base::Logger {
 public:
  // `file` may be invalid: the logger then drops every record.
  FileLogger(base::LevelFilter max, base::UniqueFd file);

  base::LevelFilter max_level() const { return max_; }

  // The Logger operations: log_target_enabled, log_record, flush_log_file.
  bool enabled(base::LogLevel level, std::string_view target) const override;
  void log(base::LogLevel level, std::string_view target, std::string message) override;
  void flush() override;

  // Filters, formats outside the lock, then writes the line under it. A failing
  // write is dropped silently: there is nowhere else to report it.
  void log_record(base::LogLevel level, std::string_view target, std::string message);
  // Nothing is buffered; taking the lock waits for a write in progress.
  void flush_log_file();

 private:
  const base::LevelFilter max_;
  std::mutex mutex_;    // guards writes to file_; held for one line at a time
  base::UniqueFd file_;  // opened for appending; never replaced
};

}  // namespace palomerine::app::logging
