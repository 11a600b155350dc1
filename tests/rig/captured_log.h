// captured_log.h: a logger for tests that check what the code logs. The
// first test of a process to ask installs it; every record is kept until
// taken. Any thread may log.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/log.h"

namespace palomerine::rig {

struct LogRecord {
  base::LogLevel level;
  std::string target;
  std::string message;
};

// The process's logger for tests that check log records; every record is kept.
class CapturedLog final : public base::Logger {
 public:
  // The one capturing logger of this test process; null when another logger
  // was installed first (the caller skips its log checks then).
  static CapturedLog* install() {
    static CapturedLog* installed = [] {
      auto logger = std::make_unique<CapturedLog>();
      CapturedLog* raw = logger.get();
      return base::install_logger(std::move(logger)) ? raw : nullptr;
    }();
    if (installed) base::set_max_log_level(base::LevelFilter::Info);
    return installed;
  }
  bool enabled(base::LogLevel, std::string_view) const override { return true; }
  void log(base::LogLevel level, std::string_view target, std::string message) override {
    std::lock_guard lock(mutex_);
    records_.push_back({level, std::string(target), std::move(message)});
  }
  void flush() override {}
  std::vector<LogRecord> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(records_, {});
  }
  // The messages of one level and target, taking every record.
  std::vector<std::string> take(base::LogLevel level, std::string_view target) {
    std::vector<std::string> messages;
    for (LogRecord& record : take()) {
      if (record.level == level && record.target == target) messages.push_back(std::move(record.message));
    }
    return messages;
  }

 private:
  std::mutex mutex_;
  std::vector<LogRecord> records_;
};

}  // namespace palomerine::rig
