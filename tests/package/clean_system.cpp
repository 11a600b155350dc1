/*
 * Drives a throw-away Debian system through the clean-system script: the constructor starts it,
 * the commands run in it pass through run(), and the destructor stops it. A desktop session is one
 * long run_as_user call on a thread of its own, whose result waits in session_. Its bus address
 * comes back through a file in the system's /tmp, and once read it joins the environment of later
 * user commands. listing() stands apart and describes a folder for comparing before and after.
 */
#include "tests/package/clean_system.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <system_error>
#include <thread>

namespace palomerine::package_testing {
namespace {

using namespace std::chrono_literals;

const std::string kCleanSystem = PALOMERINE_SOURCE_DIR "/tests/rig/clean-system";
constexpr const char* kBusFile = "/tmp/session-bus";

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

CleanSystem::CleanSystem() {
  // Not a rig::TempDir: the folder holds mounts of /dev and /sys until
  // clean-system has taken them down, and only clean-system removes it.
  std::string pattern = (std::filesystem::temp_directory_path() / "palomerine-clean-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    failure_ = "could not make a folder for the system";
    return;
  }
  // Kept before the start is tried, so that the destructor also takes down a system that failed
  // half way. root_ stays empty then, which is what ok() looks at.
  dir_ = pattern;
  // The first run makes the base system (a minute or two).
  const rig::CommandResult started = rig::run_command({kCleanSystem, "start", dir_.string()}, 15min);
  if (!started.ok()) {
    failure_ = rig::describe_command({kCleanSystem, "start", dir_.string()}, started);
    return;
  }
  root_ = started.out.substr(0, started.out.find('\n'));
}

// A session that outlasts the 30 s does not hold up the stop. Its future, being from std::async,
// then blocks in its own destructor until the thread is done; session_ is declared last and so
// goes first, while dir_ is still there for that thread.
CleanSystem::~CleanSystem() {
  if (dir_.empty()) return;
  if (session_.valid()) end_session(30s);
  rig::run_command({kCleanSystem, "stop", dir_.string()}, 5min);
}

rig::CommandResult CleanSystem::run(const std::vector<std::string>& command, std::chrono::milliseconds limit) const {
  std::vector<std::string> argv = {kCleanSystem, "run", dir_.string()};
  argv.insert(argv.end(), command.begin(), command.end());
  return rig::run_command(argv, limit);
}

rig::CommandResult CleanSystem::apt_install(const std::vector<std::string>& arguments, bool recommends) const {
  std::vector<std::string> command = {"env", "DEBIAN_FRONTEND=noninteractive", "apt-get", "install", "-y"};
  if (!recommends) command.push_back("--no-install-recommends");
  command.insert(command.end(), arguments.begin(), arguments.end());
  return run(command, 15min);
}

std::string CleanSystem::copy_in(const std::filesystem::path& file) const {
  const std::string inside = "/tmp/" + file.filename().string();
  std::error_code error;
  std::filesystem::copy_file(file, path(inside), std::filesystem::copy_options::overwrite_existing, error);
  return inside;
}

void CleanSystem::add_user() const {
  if (run({"id", kUser}).ok()) return;
  run({"useradd", "--create-home", "--shell", "/bin/sh", kUser});
}

// The caller's `env` follows the defaults because env lets the last setting of a name win: a HOME
// given there replaces the usual one.
rig::CommandResult CleanSystem::run_as_user(const std::vector<std::string>& command,
                                            const std::vector<std::string>& env,
                                            std::chrono::milliseconds limit) const {
  const char* display = std::getenv("DISPLAY");
  std::vector<std::string> argv = {"runuser", "-u", kUser, "--", "env", std::string("HOME=") + kUserHome,
                                   std::string("DISPLAY=") + (display ? display : ""),
                                   "XAUTHORITY=/tmp/.Xauthority"};
  if (bus_) argv.push_back("DBUS_SESSION_BUS_ADDRESS=" + *bus_);
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), command.begin(), command.end());
  return run(argv, limit);
}

bool CleanSystem::start_session(const std::vector<std::string>& command, const std::vector<std::string>& env) {
  std::error_code ignored;
  // An address left by an earlier session would end the wait below at once, with a bus that is
  // gone.
  std::filesystem::remove(path(kBusFile), ignored);
  bus_.reset();
  // The session's bus address goes to a file, for the commands the test
  // runs in the session beside `command`.
  std::vector<std::string> session = {
      "dbus-run-session", "--", "sh", "-c",
      std::string("printf %s \"$DBUS_SESSION_BUS_ADDRESS\" >") + kBusFile + ".new && mv " + kBusFile + ".new " +
          kBusFile + " && exec \"$@\"",
      "sh"};
  // The closing "sh" above becomes $0, so the words of `command` are $1 onwards and "$@" passes
  // them on unsplit, without quoting.
  session.insert(session.end(), command.begin(), command.end());
  session_ = std::async(std::launch::async, [this, session, env] { return run_as_user(session, env, 10min); });
  const auto end = std::chrono::steady_clock::now() + 2min;
  while (!std::filesystem::exists(path(kBusFile))) {
    if (session_.wait_for(0s) == std::future_status::ready || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  // The shell writes a .new file and renames it, so once the name exists the address in it is
  // whole.
  bus_ = read_whole(path(kBusFile));
  return true;
}

bool CleanSystem::session_ended() const {
  return session_.valid() && session_.wait_for(0s) == std::future_status::ready;
}

// get() uses up the future, after which session_ended() gives false. When the limit passes,
// session_ stays valid and can be waited for again, but the bus address is forgotten either way.
rig::CommandResult CleanSystem::end_session(std::chrono::milliseconds limit) {
  rig::CommandResult result;
  if (session_.valid()) {
    if (session_.wait_for(limit) == std::future_status::ready) {
      result = session_.get();
    } else {
      result.failure = "the session did not end";
    }
  }
  bus_.reset();
  return result;
}

std::map<std::string, std::string> listing(const std::filesystem::path& folder, bool contents) {
  std::map<std::string, std::string> entries;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::filesystem::path& path = it->path();
    const std::string name = std::filesystem::relative(path, folder, error).string();
    std::string what;
    // Asked first because is_directory follows links: a link to a folder would else be listed as a
    // folder, and its target lost.
    if (it->is_symlink(error)) {
      what = "link " + std::filesystem::read_symlink(path, error).string();
    } else if (it->is_directory(error)) {
      what = "folder";
    } else if (contents) {
      const std::string bytes = read_whole(path);
      // std::hash need only repeat its values within one run of a program, so compare listings
      // made by the same process.
      what = "file " + std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes));
    } else {
      const auto written = std::filesystem::last_write_time(path, error).time_since_epoch().count();
      what = "file " + std::to_string(it->file_size(error)) + " " + std::to_string(written);
    }
    entries[name] = what;
  }
  return entries;
}

}  // namespace palomerine::package_testing
