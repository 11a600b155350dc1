// app_run.h: running the real palomerine-desktop executable for a test, with
// exactly the environment the test gives, and reading what it left behind.
// `AppSandbox` is one test's world: a temporary folder with a home folder, a
// web folder holding index.html, and a bin folder at the front of PATH with a
// bwrap that succeeds (so the probe never depends on this machine's bwrap).
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/log_text.h"
#include "app/tests/temp_dir.h"
#include "tests/rig/process.h"

namespace palomerine::app::testing {

inline const std::filesystem::path kExecutable =
    std::filesystem::path(PALOMERINE_BINARY_DIR) / "bin" / "palomerine-desktop";

// The tests wait for seek previews, and run where other work may keep every
// core busy: the previews' threads then run at normal priority, not in the
// idle class, which such a machine hardly lets run.
inline constexpr const char* kThumbsAtNormalPriority = "PALOMERINE_THUMBS_PRIORITY=normal";

inline void write_script(const std::filesystem::path& path, std::string_view body) {
  write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
  ::chmod(path.c_str(), 0755);
}

class AppSandbox {
 public:
  AppSandbox() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(web());
    std::filesystem::create_directories(bin());
    write_file(web() / "index.html", "<!doctype html>");
    write_script(bin() / "bwrap", "exit 0");
  }

  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path web() const { return root() / "web"; }
  std::filesystem::path bin() const { return root() / "bin"; }
  std::filesystem::path data_dir() const { return home() / ".local/share/Palomerine Desktop"; }
  std::filesystem::path config_dir() const { return home() / ".config/Palomerine Desktop"; }

  // The embedded player's configuration file (mpv.conf in the config folder).
  void write_mpv_conf(std::string_view text) const {
    std::filesystem::create_directories(config_dir() / "mpv");
    write_file(config_dir() / "mpv" / "mpv.conf", std::string(text));
  }

  // HOME, PATH, the web folder, debug logging, UTC and previews at normal
  // priority: what most runs need.
  // The test's leak suppressions go along: in a sanitizer build the libraries
  // the program loads leave their own leaks at exit, and the report would
  // change its exit status.
  std::vector<std::string> base_env() const {
    std::vector<std::string> env = {"HOME=" + home().string(), "PATH=" + bin().string() + ":/usr/bin:/bin",
                                    "PALOMERINE_WEB_DIR=" + web().string(), "PALOMERINE_LOG=debug", "TZ=UTC",
                                    kThumbsAtNormalPriority};
    if (const char* leaks = std::getenv("LSAN_OPTIONS")) env.push_back(std::string("LSAN_OPTIONS=") + leaks);
    return env;
  }

 private:
  TempDir dir_;
};

// Runs `command` with only `env`, in `working_dir` when one is given; ended
// after two minutes, far past what a run takes on a loaded machine.
inline rig::CommandResult run_with_env(const std::vector<std::string>& env, const std::vector<std::string>& command,
                                       const std::filesystem::path& working_dir = {}) {
  std::vector<std::string> argv = {"env"};
  if (!working_dir.empty()) argv.push_back("--chdir=" + working_dir.string());
  argv.push_back("-i");
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), command.begin(), command.end());
  return rig::run_command(argv, std::chrono::seconds(120));
}

// True when start-up ran to its end and handed over to the window: these runs
// have no display, so the window's start is the fatal "could not start GTK".
inline bool reached_the_window(const rig::CommandResult& run) {
  return run.exit_code == 1 && run.err.find("Palomerine: could not start GTK") != std::string::npos;
}

// Runs `program` (the executable unless given) with `args` and only `env`.
inline rig::CommandResult run_app(const std::vector<std::string>& env, const std::vector<std::string>& args = {},
                                  const std::filesystem::path& program = kExecutable) {
  std::vector<std::string> command = {program.string()};
  command.insert(command.end(), args.begin(), args.end());
  return run_with_env(env, command);
}

// A copy of the executable at `path`, for runs that depend on where it lies
// (portable mode, the web folders beside it).
inline void copy_executable(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::copy_file(kExecutable, path, std::filesystem::copy_options::overwrite_existing);
  ::chmod(path.c_str(), 0755);
}

// The one log file in `data_dir`/logs, its time stamps masked; empty when
// there is none.
inline std::string read_log(const std::filesystem::path& data_dir) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir / "logs", error)) {
    return mask_stamps(read_file(entry.path()));
  }
  return {};
}

// Waits until the log in `data_dir` holds `needle`; false after `limit`.
inline bool wait_for_log(const std::filesystem::path& data_dir, std::string_view needle,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (read_log(data_dir).find(needle) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Whether another copy could take the instance lock in `data_dir` now.
inline bool instance_lock_is_free(const std::filesystem::path& data_dir) {
  const int fd = ::open((data_dir / "instance.lock").c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return true;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// Whether process `pid` has ended: gone, or a zombie that its parent (after
// its own parent ended, the system) has not yet collected.
inline bool process_ended(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The state follows the command name, which is in parentheses.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return true;
  return stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

// Waits until process `pid` has ended; false when it still runs after 30 s.
inline bool wait_for_process_end(pid_t pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!process_ended(pid)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The process id written to `pid_file` as a whole line (by a stand-in, or
// by run_app_noting_pid), once it is; 0 when none came within 30 s.
inline pid_t noted_pid(const std::filesystem::path& pid_file) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    const std::string text = read_file(pid_file);
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::atoi(text.c_str()));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// The lines of `log` that contain `needle`, each with its line break.
inline std::string log_lines_with(const std::string& log, std::string_view needle) {
  std::string out;
  std::size_t pos = 0;
  while (pos < log.size()) {
    std::size_t end = log.find('\n', pos);
    end = end == std::string::npos ? log.size() : end + 1;
    const std::string_view line = std::string_view(log).substr(pos, end - pos);
    if (line.find(needle) != std::string_view::npos) out += line;
    pos = end;
  }
  return out;
}

}  // namespace palomerine::app::testing
