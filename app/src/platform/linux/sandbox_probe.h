// sandbox_probe.h: whether WebKit's process sandbox can work here. WebKit
// builds its sandbox with bubblewrap; where bubblewrap cannot make its
// namespaces (inside some containers, with user namespaces disabled) the web
// process would die at start, so the probe turns the sandbox off instead.
// Main thread, at start-up, while no other thread of ours runs (it may set an
// environment variable).
#pragma once

#include <chrono>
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

// bwrap answers within a fraction of a second; one that takes longer than
// this hangs (on a mount that does not answer, say), and holding every start
// for it would keep the program from starting at all.
inline constexpr std::chrono::milliseconds kSandboxProbeTimeLimit{5000};

// Skipped when `flatpak_info` exists or WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS
// is set (to anything). Otherwise runs "bwrap --ro-bind / / --unshare-pid
// --unshare-uts true" from PATH, in a process group of its own, and waits for
// it and its output, for at most `time_limit`, and only while `stop_fd` (when
// not -1; start-up gives the quit signals' wake-up descriptor) is not
// readable. When it cannot start, does not exit with 0, or is given up (then
// it and its group are killed and reaped), logs "web sandbox off, bwrap
// failed: " + detail (the system error, its trimmed standard error, "did not
// end within <n> ms" or "stopped before it ended") and sets the variable to
// "1".
SandboxProbe probe_web_sandbox(const std::filesystem::path& flatpak_info = kFlatpakInfoFile, int stop_fd = -1,
                               std::chrono::milliseconds time_limit = kSandboxProbeTimeLimit);

}  // namespace palomerine::app::platform
