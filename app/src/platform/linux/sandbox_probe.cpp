#include "app/src/platform/linux/sandbox_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "app/src/logging/log_targets.h"
#include "app/src/platform/linux/os_error.h"
#include "base/src/unicode_space.h"
#include "base/src/log.h"
#include "base/src/owned.h"
#include "base/src/utf8.h"

extern char** environ;

namespace palomerine::app::platform {
namespace {

constexpr const char* kSandboxVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";
// bwrap explains a failure in a line or two; more is kept out of memory.
constexpr std::size_t kMaxErrorBytes = 64 * 1024;

struct Exited {
  int error = 0;      // the spawn's errno; 0 when it ran
  bool ok = false;    // ran and exited normally with 0
  std::string err;    // the head of its standard error
};

void destroy_actions(posix_spawn_file_actions_t* actions) { posix_spawn_file_actions_destroy(actions); }

// Reads both pipes to their ends; standard output is dropped, the head of
// standard error kept.
void drain(base::UniqueFd out, base::UniqueFd err, std::string& kept) {
  char buffer[4096];
  while (out.valid() || err.valid()) {
    pollfd fds[2] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        (i == 0 ? out : err).reset();
        continue;
      }
      if (i == 1 && kept.size() < kMaxErrorBytes) {
        kept.append(buffer, std::min(static_cast<std::size_t>(n), kMaxErrorBytes - kept.size()));
      }
    }
  }
}

Exited run_bwrap() {
  Exited result;
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return {errno, false, {}};
  base::UniqueFd out_read(out_pipe[0]), out_write(out_pipe[1]);
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) return {errno, false, {}};
  base::UniqueFd err_read(err_pipe[0]), err_write(err_pipe[1]);

  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) return {error, false, {}};
  const base::Owned<posix_spawn_file_actions_t, destroy_actions> actions_owner(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err_write.get(), STDERR_FILENO);

  char* argv[] = {const_cast<char*>("bwrap"),         const_cast<char*>("--ro-bind"),
                  const_cast<char*>("/"),             const_cast<char*>("/"),
                  const_cast<char*>("--unshare-pid"), const_cast<char*>("--unshare-uts"),
                  const_cast<char*>("true"),          nullptr};
  pid_t pid = 0;
  if (const int error = posix_spawnp(&pid, "bwrap", &actions, nullptr, argv, environ); error != 0) {
    return {error, false, {}};
  }
  out_write.reset();
  err_write.reset();
  drain(std::move(out_read), std::move(err_read), result.err);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {errno, false, {}};
  }
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return result;
}

}  // namespace

SandboxProbe probe_web_sandbox(const std::filesystem::path& flatpak_info) {
  std::error_code ignored;
  if (std::filesystem::exists(flatpak_info, ignored)) return {};
  if (std::getenv(kSandboxVariable) != nullptr) return {};
  const Exited run = run_bwrap();
  if (run.error == 0 && run.ok) return {SandboxProbe::Outcome::Passed, {}};
  SandboxProbe probe{SandboxProbe::Outcome::Failed, {}};
  if (run.error != 0) {
    probe.detail = os_error_text(run.error);
  } else {
    probe.detail = std::string(base::trim_unicode_space(base::to_valid_utf8(run.err)));
  }
  LOG_WARN(kPlatformLogTarget, "web sandbox off, bwrap failed: " + probe.detail);
  ::setenv(kSandboxVariable, "1", 1);
  return probe;
}

}  // namespace palomerine::app::platform
