// file_logger.h: FileLogger, the program's one logger. It filters records by
// level and target, redacts, cuts and formats them, and appends one line per
// record to the log file, until the file reaches its bound. Any thread may
// log; each line is one write under one lock, so lines of different threads
// never interleave.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "base/src/log.h"
#include "base/src/owned.h"

namespace palomerine::app::logging {

struct LogTimestamp;

// Whether a record of `level` and `target` is written under the maximum `max`:
// our own targets (those beginning "palomerine_desktop", the core library's
// too) and "panic", "mpv" and "web" at any level that passes; other libraries
// at error and warn only.
bool log_target_enabled(base::LevelFilter max, base::LogLevel level, std::string_view target);

// The most a day's log file grows to, the line that says it is full
// included: a record that would leave no room for that line is dropped, and
// the first such record leaves the line in its place. From then on the file
// takes nothing more, in this run or a later start of the day. Seven days of
// files then take at most about half a GiB, however much the page, a server
// or a player has to say.
inline constexpr std::uint64_t kMaxLogFileBytes = std::uint64_t{64} << 20;

// The message of that line.
std::string log_file_full_notice(std::uint64_t max_file_bytes);

class FileLogger final : public base::Logger {
 public:
  // `file` may be invalid: the logger then drops every record. What the file
  // holds already counts towards `max_file_bytes`; a file that ends with the
  // notice, or is at or past the bound, takes nothing more. Telling the
  // notice needs `file` open for reading too; a write-only file is judged by
  // its size alone.
  FileLogger(base::LevelFilter max, base::UniqueFd file, std::uint64_t max_file_bytes = kMaxLogFileBytes);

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
  // Writes `line` when it leaves room for the notice, else the notice once.
  void append_line(const std::string& line, const LogTimestamp& timestamp);

  const base::LevelFilter max_;
  const std::uint64_t max_file_bytes_;
  std::uint64_t notice_bytes_ = 0;  // the room kept for the notice's line; set once, at construction
  std::mutex mutex_;    // guards the three below; held for one line at a time
  base::UniqueFd file_;  // opened for appending; never replaced
  std::uint64_t file_bytes_ = 0;  // the file's size: what it held at the start and what went since
  bool full_ = false;             // nothing more goes to the file
};

}  // namespace palomerine::app::logging
