// log_setup.cpp: start-up's log steps and the panic hook.
#include "app/src/logging/log_setup.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "app/src/logging/file_logger.h"
#include "app/src/logging/log_files.h"
#include "app/src/logging/log_lines.h"
#include "base/src/ascii_case.h"
#include "base/src/enum_names.h"
#include "core/src/logs/secret_pieces.h"

namespace palomerine::app::logging {
namespace {

constexpr std::string_view kPanicTarget = "panic";
constexpr const char* kLevelVariable = "PALOMERINE_LOG";
constexpr std::string_view kLogsFolder = "logs";

using base::LevelFilter;
constexpr auto kLevelNames = base::enum_rows<LevelFilter>({{LevelFilter::Off, "off"},
                                                           {LevelFilter::Error, "error"},
                                                           {LevelFilter::Warn, "warn"},
                                                           {LevelFilter::Info, "info"},
                                                           {LevelFilter::Debug, "debug"},
                                                           {LevelFilter::Trace, "trace"}});

// The panic hook's body (setup_logging): the failure goes to the log, then to `previous`.
void log_panic(const base::PanicInfo& info, const base::PanicHook& previous) {
  if (base::max_log_level() != base::LevelFilter::Off) {
    base::log_message(base::LogLevel::Error, kPanicTarget, base::panic_description(info));
  }
  base::flush_log();
  if (previous) previous(info);
}

}  // namespace

base::LevelFilter log_filter_from_env(const char* value) {
  if (value == nullptr) return base::LevelFilter::Info;
  for (const auto& row : base::EnumNames<kLevelNames>::rows) {
    // Only ASCII folds, so a value that is not ASCII never names a level.
    if (base::equals_ignoring_ascii_case(value, row.name)) return row.value;
  }
  return base::LevelFilter::Info;
}

std::filesystem::path setup_logging(const std::filesystem::path& data_dir) {
  const base::LevelFilter max = log_filter_from_env(std::getenv(kLevelVariable));
  const std::filesystem::path logs_dir = data_dir / kLogsFolder;
  const LogTimestamp now = format_log_timestamp();
  base::UniqueFd file = open_log_file(logs_dir, now.date);
  // The proxies' user names and passwords are known to the log before its
  // first record and before any thread starts.
  (void)core::logs::proxy_secret_pieces();
  if (base::install_logger(std::make_unique<FileLogger>(max, std::move(file)))) {
    base::set_max_log_level(max);
  }
  base::PanicHook previous = base::current_panic_hook();
  base::set_panic_hook([previous = std::move(previous)](const base::PanicInfo& info) {
    log_panic(info, previous);
  });
  return logs_dir / log_file_name(now.date);
}

}  // namespace palomerine::app::logging
