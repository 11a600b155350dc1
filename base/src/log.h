// log.h: the process-wide log facade. Any thread may log. A record has a level,
// a target (as a rule the module path of the code that logs, such as
// "palomerine_desktop::placement") and a message. Until a logger is installed
// the maximum level is off and records go nowhere.
//
// The LOG_* macros test the level before the message expression is evaluated,
// so a dropped debug line costs nothing:
//   LOG_INFO(kLogTarget, "closing");
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace palomerine::base {

// Most severe first; the values order the levels.
enum class LogLevel { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// The maximum level: Off lets nothing pass.
enum class LevelFilter { Off = 0, Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// The longest message the log file takes for one record, and the longest
// text an "error" event carries to the page; longer ones are cut with
// cut_text (utf8.h). Room for the page's own messages, 4000 characters of at
// most four bytes each, whole.
inline constexpr std::size_t kMaxMessageBytes = 16 * 1024;

// "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view log_level_name(LogLevel level);

// True when a record of `level` is not less severe than `max`.
constexpr bool level_passes(LogLevel level, LevelFilter max) {
  return static_cast<int>(level) <= static_cast<int>(max);
}

// The one logger of the process; its three operations in this order.
class Logger {
 public:
  virtual ~Logger() = default;
  virtual bool enabled(LogLevel level, std::string_view target) const = 0;
  virtual void log(LogLevel level, std::string_view target, std::string message) = 0;
  virtual void flush() = 0;
};

// Installs the process's logger, which then lives until the process ends.
// False (and `logger` is dropped) when one is installed already.
bool install_logger(std::unique_ptr<Logger> logger);

void set_max_log_level(LevelFilter max);
LevelFilter max_log_level();
inline bool log_enabled(LogLevel level) { return level_passes(level, max_log_level()); }

// Hands a record to the installed logger, if any. Callers use the macros.
void log_message(LogLevel level, std::string_view target, std::string message);
void flush_log();

}  // namespace palomerine::base

#define PALOMERINE_LOG(level, target, message)                          \
  do {                                                                  \
    if (::palomerine::base::log_enabled(level))                         \
      ::palomerine::base::log_message((level), (target), (message));    \
  } while (0)

#define LOG_ERROR(target, message) PALOMERINE_LOG(::palomerine::base::LogLevel::Error, target, message)
#define LOG_WARN(target, message) PALOMERINE_LOG(::palomerine::base::LogLevel::Warn, target, message)
#define LOG_INFO(target, message) PALOMERINE_LOG(::palomerine::base::LogLevel::Info, target, message)
#define LOG_DEBUG(target, message) PALOMERINE_LOG(::palomerine::base::LogLevel::Debug, target, message)
#define LOG_TRACE(target, message) PALOMERINE_LOG(::palomerine::base::LogLevel::Trace, target, message)
