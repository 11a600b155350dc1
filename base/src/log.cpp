// log.cpp: the facade's two process-wide cells, the maximum level and the logger.
#include "base/src/log.h"

#include <atomic>

#include "base/src/enum_names.h"

namespace palomerine::base {
namespace {

std::atomic<int> g_max_level{static_cast<int>(LevelFilter::Off)};
// Set once and never destroyed: detached threads may still log at exit.
std::atomic<Logger*> g_logger{nullptr};

constexpr auto kLevelNames = enum_rows<LogLevel>({{LogLevel::Error, "ERROR"},
                                                  {LogLevel::Warn, "WARN"},
                                                  {LogLevel::Info, "INFO"},
                                                  {LogLevel::Debug, "DEBUG"},
                                                  {LogLevel::Trace, "TRACE"}});

}  // namespace

std::string_view log_level_name(LogLevel level) { return EnumNames<kLevelNames>::name(level); }

// The exchange lets one caller win when several threads install at once. A losing logger is still
// owned by the unique_ptr, which destroys it on return.
bool install_logger(std::unique_ptr<Logger> logger) {
  Logger* expected = nullptr;
  if (!g_logger.compare_exchange_strong(expected, logger.get())) return false;
  // Given up only after the exchange succeeded, since the cell now holds the pointer.
  logger.release();
  return true;
}

// Relaxed is enough because the level guards no other data; another thread may briefly log by the
// old level.
void set_max_log_level(LevelFilter max) { g_max_level.store(static_cast<int>(max), std::memory_order_relaxed); }

LevelFilter max_log_level() { return static_cast<LevelFilter>(g_max_level.load(std::memory_order_relaxed)); }

void log_message(LogLevel level, std::string_view target, std::string message) {
  // Acquire pairs with the exchange in install_logger, so a logger built on another thread is seen
  // complete. The maximum level is not tested here, only by the macros.
  Logger* logger = g_logger.load(std::memory_order_acquire);
  if (logger && logger->enabled(level, target)) logger->log(level, target, std::move(message));
}

void flush_log() {
  if (Logger* logger = g_logger.load(std::memory_order_acquire)) logger->flush();
}

}  // namespace palomerine::base
