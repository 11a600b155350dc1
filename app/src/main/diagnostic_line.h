// diagnostic_line.h: the one-line description of this program and the system
// it runs on, written in the "starting" log line and in the diagnostics
// answer. Reads its files on every call and keeps no state. Any thread.
#pragma once

#include <filesystem>
#include <string>

namespace palomerine::app {

struct DiagnosticSources {
  std::filesystem::path os_release = "/etc/os-release";
  std::filesystem::path kernel_release = "/proc/sys/kernel/osrelease";
};

// "version=0.28.0 os=\"<system>\" webview=<major>.<minor>.<micro>". The system
// is the PRETTY_NAME of os-release ("Linux" when the file or the key is
// missing or the file is not UTF-8), then ", kernel " and the kernel release
// when that can be read. The system text is not escaped.
std::string diagnostic_line(const DiagnosticSources& sources = {});

}  // namespace palomerine::app
