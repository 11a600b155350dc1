// main.cpp: the palomerine-desktop executable. For now it opens the day's log,
// records the start and exits.
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "app/src/logging/log_setup.h"
#include "base/src/log.h"

namespace {

constexpr std::string_view kLogTarget = "palomerine_desktop";
constexpr std::string_view kAppFolder = "Palomerine Desktop";

// An environment variable that is set and not empty.
const char* env_value(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

std::filesystem::path data_folder() {
  const char* xdg = env_value("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / kAppFolder;
  if (const char* home = env_value("HOME")) {
    return std::filesystem::path(home) / ".local/share" / kAppFolder;
  }
  const char* tmp = env_value("TMPDIR");
  return std::filesystem::path(tmp ? tmp : "/tmp") / kAppFolder;
}

}  // namespace

int main() {
  palomerine::app::logging::setup_logging(data_folder());
  LOG_INFO(kLogTarget, "starting");
  palomerine::base::flush_log();
  return 0;
}
