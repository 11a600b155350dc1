// recording_logger.h: a logger for tests that keeps each record as one line,
// "LEVEL target message". A process has one logger: the first test that asks
// installs it, and it records every level from then on.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/src/log.h"

namespace palomerine::app::testing {

class RecordingLogger final : public base::Logger {
 public:
  bool enabled(base::LogLevel, std::string_view) const override { return true; }
  void log(base::LogLevel level, std::string_view target, std::string message) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::string(base::log_level_name(level)) + " " + std::string(target) + " " + message);
  }
  void flush() override {}
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The process's recording logger; null when another logger was installed first.
inline RecordingLogger* recording_logger() {
  static RecordingLogger* logger = [] {
    auto owned = std::make_unique<RecordingLogger>();
    RecordingLogger* raw = owned.get();
    if (!base::install_logger(std::move(owned))) return static_cast<RecordingLogger*>(nullptr);
    base::set_max_log_level(base::LevelFilter::Trace);
    return raw;
  }();
  return logger;
}

}  // namespace palomerine::app::testing
