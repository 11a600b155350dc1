// updater.h: the updater, a process of its own that applies a downloaded
// package once the program has ended. The program starts it as itself with
// the switch "--updates-apply" and the package's description, then ends; the
// updater waits for it to end, checks the package again, unpacks it beside
// the installation, writes its manifest there and swaps the two folders in
// one step, so that the installation is always one whole version: the old
// one until the new one is complete. Then it starts the program of the
// installation, new or (after a failure) old, with the arguments the program
// was started with. It runs before any log exists: a failure goes to
// standard error and is written down for the next start's log.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/installer/release_records.h"
#include "base/src/result.h"

namespace palomerine::app::installer {

inline constexpr std::string_view kApplySwitch = "--updates-apply";
// How long the updater waits for the program to end before it gives up.
inline constexpr std::chrono::seconds kProgramEndWait{60};

struct UpdaterJob {
  pid_t wait_for = 0;                       // the program that must end first
  std::filesystem::path root{};             // the installation's folder
  PendingUpdate update{};                   // its package lies in the installation's packages folder
  std::vector<std::string> restart_args{};  // for the program started afterwards, after its path
};

// The arguments after the program path: the switch, then the pid, the
// folder, and version, channel, file, size and sha256 of the package; then,
// when there are restart arguments, "--" and those.
std::vector<std::string> updater_arguments(const UpdaterJob& job);
// The job from the arguments after the switch. Errors name the bad argument.
base::Result<UpdaterJob, std::string> read_updater_arguments(std::span<const std::string> after_switch);

// Starts `program` as the updater for `job`, in a session of its own so that
// it outlives the caller, with standard input from the null device and no
// signal blocked. The error is the system's text.
base::Failure start_updater(const std::filesystem::path& program, const UpdaterJob& job);

// The updater's whole run. Starts the installation's program in its place
// and so returns only when it could not: the exit status then.
int run_updater(const UpdaterJob& job);

// The folder beside `root` where the new version is put together.
std::filesystem::path staging_folder(const std::filesystem::path& root);

}  // namespace palomerine::app::installer
