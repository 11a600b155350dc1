// clean_system.h: one throw-away clean Debian system of this machine's
// release (tests/rig/clean-system), for trying the installed package as a
// user would: commands run in it as root or as its user "tester", whose
// desktop session (a private session bus on the test display) a test starts
// and ends. What a run changed in it can be read in its overlay's upper
// folder. Needs root and a display: run under tests/rig/gui-session.
#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/rig/process.h"

namespace palomerine::package_testing {

inline constexpr const char* kUser = "tester";
inline constexpr const char* kUserHome = "/home/tester";

class CleanSystem {
 public:
  // Mounts a new system; check ok() before using it.
  CleanSystem();
  // Ends what runs in it and removes it.
  ~CleanSystem();
  CleanSystem(const CleanSystem&) = delete;
  CleanSystem& operator=(const CleanSystem&) = delete;

  bool ok() const { return !root_.empty(); }
  const std::string& failure() const { return failure_; }
  // The system's "/" as this machine sees it, and a path in it.
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path path(const std::string& inside) const { return root_ / inside.substr(1); }
  // What the system's runs changed, by its paths ("usr/lib/...").
  std::filesystem::path upper() const { return dir_ / "upper"; }

  // Runs `command` in the system as root, with a clean environment.
  rig::CommandResult run(const std::vector<std::string>& command,
                         std::chrono::milliseconds limit = std::chrono::minutes(2)) const;
  // apt-get install with `arguments` (packages, or paths in the system of
  // .deb files), without recommended packages unless `recommends`.
  rig::CommandResult apt_install(const std::vector<std::string>& arguments, bool recommends = false) const;
  // Copies `file` of this machine into the system's /tmp; gives its path there.
  std::string copy_in(const std::filesystem::path& file) const;

  // Makes the user "tester", once.
  void add_user() const;
  // Runs `command` as the user, in the session when one runs (its display,
  // its bus), with HOME and `env` besides.
  rig::CommandResult run_as_user(const std::vector<std::string>& command, const std::vector<std::string>& env = {},
                                 std::chrono::milliseconds limit = std::chrono::minutes(2)) const;

  // Starts the user's desktop session, in which `command` runs; the session
  // ends when the command does. Gives false when its bus never came.
  bool start_session(const std::vector<std::string>& command, const std::vector<std::string>& env);
  // Whether a session was started and its command has ended.
  bool session_ended() const;
  // Waits for the session's command to end; its result.
  rig::CommandResult end_session(std::chrono::milliseconds limit = std::chrono::minutes(2));

 private:
  std::filesystem::path dir_;
  std::filesystem::path root_;
  std::string failure_;
  std::optional<std::string> bus_;  // the running session's bus address
  std::future<rig::CommandResult> session_;
};

// Every file, link and folder under `folder` (relative paths), with each
// link's target and each file's size and, with `contents`, a digest of its
// bytes, else the time it was last written: two listings are equal when
// nothing under the folder changed. Without `contents` it reads no file, for
// folders of many large ones.
std::map<std::string, std::string> listing(const std::filesystem::path& folder, bool contents);

}  // namespace palomerine::package_testing
