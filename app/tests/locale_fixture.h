// locale_fixture.h: a locale whose time format is "%r" (12-hour clock), made
// by localedef from the system's en_US source into a folder for LOCPATH, once
// per test process. Needs the "locales" package's sources.
#pragma once

#include <filesystem>

#include "app/tests/temp_dir.h"
#include "tests/rig/process.h"

namespace palomerine::app::testing {

inline constexpr const char* kTwelveHourLocale = "en_US.UTF-8";

// glibc's newlocale leaks its copy of LOCPATH; sanitized runs that set
// LOCPATH ignore that one leak through this LeakSanitizer suppression.
inline constexpr const char* kLocpathLeakSuppression = "leak:__argz_add_sep\n";

// The LOCPATH folder, removed when the process ends; empty when localedef failed.
inline std::filesystem::path twelve_hour_locale_dir() {
  static TempDir dir;
  static const bool made =
      rig::run_command({"localedef", "-i", "en_US", "-f", "UTF-8", (dir.path() / kTwelveHourLocale).string()},
                       std::chrono::seconds(60))
          .ok();
  return made ? dir.path() : std::filesystem::path();
}

}  // namespace palomerine::app::testing
