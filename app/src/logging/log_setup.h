// log_setup.h: log set-up at start-up: the maximum level from PALOMERINE_LOG,
// the day's log file, the process's FileLogger and the panic hook that logs a
// failure before the standard report. Main thread, once, before the first record.
#pragma once

#include <filesystem>

#include "base/src/log.h"
#include "base/src/panic.h"

namespace palomerine::app::logging {

// The maximum level a value of PALOMERINE_LOG names: "off", "error", "warn",
// "info", "debug" or "trace" in any ASCII case, not trimmed. Info for anything
// else, and when unset (null).
base::LevelFilter log_filter_from_env(const char* value);

// Reads PALOMERINE_LOG, opens the day's file in `data_dir`/"logs" (deleting
// all but the newest seven log files), installs the FileLogger and its level,
// and chains a hook in front of the current panic hook that logs the failure
// at error under target "panic" (when logging is not off) and flushes the
// log before it hands the failure on. Returns the day's
// log file path, also when it could not be opened: the program then runs
// without a log. A second call installs nothing new but the panic hook.
std::filesystem::path setup_logging(const std::filesystem::path& data_dir);

}  // namespace palomerine::app::logging
