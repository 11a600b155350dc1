// sandbox_probe.h: whether WebKit's process sandbox can work here. WebKit
// builds its sandbox with bubblewrap; where bubblewrap cannot make its
// namespaces (inside some containers, with user namespaces disabled) the web
// process would die at start, so the probe turns the sandbox off instead.
// Main thread, at start-up, while no other thread of ours runs (it may set an
// environment variable).
#pragma once

#include <filesystem>
#include <string>

namespace palomerine::app::platform {

// Inside Flatpak the sandbox comes from the Flatpak runtime; this file marks it.
inline const std::filesystem::path kFlatpakInfoFile = "/.flatpak-info";

struct SandboxProbe {
  enum class Outcome { Skipped, Passed, Failed };
  Outcome outcome = Outcome::Skipped;
  std::string detail;  // Failed: why, as logged
};

// Skipped when `flatpak_info` exists or WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS
// is set (to anything). Otherwise runs "bwrap --ro-bind / / --unshare-pid
// --unshare-uts true" from PATH and waits for it. When it cannot start or does
// not exit with 0, logs "web sandbox off, bwrap failed: " + detail (the system
// error, or its trimmed standard error) and sets the variable to "1".
SandboxProbe probe_web_sandbox(const std::filesystem::path& flatpak_info = kFlatpakInfoFile);

}  // namespace palomerine::app::platform
