// updater.cpp: the updater's steps, its arguments and its start.
#include "app/src/installer/updater.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "app/src/installer/installation.h"
#include "app/src/installer/package_archive.h"
#include "app/src/installer/package_file.h"
#include "base/src/number_text.h"
#include "base/src/os_error.h"
#include "base/src/path_text.h"
#include "base/src/whole_file.h"

extern char** environ;

namespace palomerine::app::installer {
namespace {

// Ended, or only a zombie waiting for its parent to collect it.
bool has_ended(pid_t pid) {
  const auto stat = base::read_small_file("/proc/" + base::integer_text(pid) + "/stat", 4096);
  if (!stat) return true;
  // The state follows the command name, which is in parentheses and may hold any byte.
  const std::size_t close = stat->rfind(')');
  if (close == std::string::npos || close + 2 >= stat->size()) return true;
  const char state = (*stat)[close + 2];
  return state == 'Z' || state == 'X';
}

bool wait_for_end(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kProgramEndWait;
  while (!has_ended(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

base::Failure swap_folders(const std::filesystem::path& staged, const std::filesystem::path& root) {
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return "swap: " + base::os_error_text(errno);
  // File systems without the exchange get two renames; only between them is
  // the installation missing.
  std::filesystem::path old = root;
  old += ".old";
  std::error_code error;
  std::filesystem::remove_all(old, error);
  std::filesystem::rename(root, old, error);
  if (error) return "swap: " + error.message();
  std::filesystem::rename(staged, root, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::rename(old, root, ignored);
    return "swap: " + error.message();
  }
  std::filesystem::rename(old, staged, error);
  return {};
}

using base::path_text;

constexpr std::string_view kRestartArgumentsMark = "--";

// Said on standard error and written down for the next start's log.
void report_failure(const std::filesystem::path& root, const std::string& reason) {
  std::fprintf(stderr, "Palomerine updater: %s\n", reason.c_str());
  record_updater_failure(root, reason);
}

// The steps between waiting and restarting:
// check, unpack beside the installation, write the manifest, swap, remove the
// old folder. A failure leaves the installation as it was.
base::Failure apply_package(const UpdaterJob& job) {
  auto installation = read_installation(job.root);
  if (!installation.has_value()) return installation.error();
  const Release& release = job.update.release;
  const std::filesystem::path package = packages_folder(installation.value()) / release.file;
  if (auto failure = verify_package(package, release)) return failure;
  // Start-up leaves the staging folder alone while this is held.
  const base::UniqueFd lock = lock_installation(job.root, true);
  if (!lock.valid()) return "update lock: " + base::os_error_text(errno);

  // What a killed run left beside the installation goes first.
  const std::filesystem::path staged = staging_folder(job.root);
  std::error_code error;
  std::filesystem::remove_all(staged, error);
  if (error) return "staging: " + error.message();
  base::Failure failure = unpack_package(package, staged);
  if (!failure && !std::filesystem::is_regular_file(program_path(staged), error)) {
    failure = "package has no " + std::string(kProgramName);
  }
  if (!failure) {
    failure = base::write_file_atomically(staged / kManifestName,
                                          install_manifest_json({release.version, job.update.channel}),
                                          base::kSharedFileMode);
  }
  if (!failure) failure = swap_folders(staged, job.root);
  // After the swap the staging folder holds the old version and its packages.
  std::filesystem::remove_all(staged, error);
  return failure;
}

}  // namespace

std::filesystem::path staging_folder(const std::filesystem::path& root) {
  std::filesystem::path staged = root;
  staged += ".new";
  return staged;
}

std::vector<std::string> updater_arguments(const UpdaterJob& job) {
  const Release& r = job.update.release;
  std::vector<std::string> args = {std::string(kApplySwitch), base::integer_text(job.wait_for), job.root.string(),
                                   r.version,  job.update.channel, r.file, base::integer_text(r.size), r.sha256};
  if (!job.restart_args.empty()) {
    args.emplace_back(kRestartArgumentsMark);
    args.insert(args.end(), job.restart_args.begin(), job.restart_args.end());
  }
  return args;
}

base::Result<UpdaterJob, std::string> read_updater_arguments(std::span<const std::string> after_switch) {
  if (after_switch.size() < 7) return base::unexpected(std::string("expected 7 arguments"));
  UpdaterJob job;
  if (after_switch.size() > 7) {
    if (after_switch[7] != kRestartArgumentsMark) return base::unexpected("unexpected argument " + after_switch[7]);
    job.restart_args.assign(after_switch.begin() + 8, after_switch.end());
  }
  const auto pid = base::read_decimal<pid_t>(after_switch[0]);
  if (!pid || *pid == 0) return base::unexpected("bad pid " + after_switch[0]);
  job.wait_for = *pid;
  job.root = after_switch[1];
  if (!job.root.is_absolute()) return base::unexpected("not an absolute folder: " + after_switch[1]);
  // The same checks as a pending record read from disk.
  PendingUpdate& update = job.update;
  update.release.version = after_switch[2];
  update.channel = after_switch[3];
  update.release.file = after_switch[4];
  const auto size = base::read_decimal<std::uint64_t>(after_switch[5]);
  update.release.sha256 = after_switch[6];
  auto checked = read_pending_update(pending_update_json(
      PendingUpdate{{update.release.version, update.release.file, size.value_or(0), update.release.sha256},
                    update.channel}));
  if (!checked.has_value()) return base::unexpected(checked.error());
  update = std::move(checked).value();
  return job;
}

base::Failure start_updater(const std::filesystem::path& program, const UpdaterJob& job) {
  std::vector<std::string> args = updater_arguments(job);
  args.insert(args.begin(), program.string());
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_init(&attributes);
  // The caller may hold signals back while it starts the updater; the
  // updater takes none of that over.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The updater becomes the new program: nothing of ours may stay open in it
  // (a library's descriptor, a lock), however it was opened.
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return base::os_error_text(error);
  return {};
}

int run_updater(const UpdaterJob& job) {
  if (!wait_for_end(job.wait_for)) {
    report_failure(job.root, "the program did not end");
    return 1;
  }
  if (auto failure = apply_package(job)) {
    report_failure(job.root, *failure);
    // The package is not tried again at the next start: the installed
    // version starts, and a later check downloads it afresh.
    if (auto installation = read_installation(job.root); installation.has_value()) {
      discard_pending_update(installation.value());
    }
  }
  const std::string program = program_path(job.root).string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const std::string& arg : job.restart_args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  report_failure(job.root, "cannot start " + path_text(program) + ": " + base::os_error_text(errno));
  return 1;
}

}  // namespace palomerine::app::installer
