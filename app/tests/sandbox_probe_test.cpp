// sandbox_probe_test.cpp: the web sandbox probe against stand-in bwrap
// programs found through PATH. Each test sets PATH and the sandbox variable
// for its own process and puts them back afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "app/src/platform/linux/sandbox_probe.h"
#include "app/tests/app_run.h"
#include "app/tests/temp_dir.h"
#include "base/src/owned.h"
#include "tests/rig/secret_addresses.h"

namespace palomerine::app::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::noted_pid;
using testing::read_file;
using testing::wait_for_process_end;
using testing::write_script;

constexpr const char* kVariable = "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS";

std::optional<std::string> env_now(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void restore(const char* name, const std::optional<std::string>& value) {
  if (value) ::setenv(name, value->c_str(), 1);
  else ::unsetenv(name);
}

class SandboxProbeTest : public ::testing::Test {
 protected:
  SandboxProbeTest() : path_(env_now("PATH")), variable_(env_now(kVariable)) {
    fs::create_directories(bin());
    // The stand-in scripts use the system's tools; their bwrap comes first.
    ::setenv("PATH", (bin().string() + ":/usr/bin:/bin").c_str(), 1);
    ::unsetenv(kVariable);
  }
  ~SandboxProbeTest() override {
    restore("PATH", path_);
    restore(kVariable, variable_);
  }
  fs::path bin() const { return dir_.path() / "bin"; }
  fs::path file(std::string_view name) const { return dir_.path() / name; }
  fs::path no_flatpak() const { return dir_.path() / "no-flatpak-info"; }
  // A bwrap that records its arguments and standard input, then runs `body`.
  void fake_bwrap(std::string_view body) {
    write_script(bin() / "bwrap", "echo \"$@\" > '" + file("args").string() + "'\nreadlink /proc/$$/fd/0 > '" +
                                      file("stdin").string() + "'\n" + std::string(body));
  }

  testing::TempDir dir_;
  std::optional<std::string> path_;
  std::optional<std::string> variable_;
};

TEST_F(SandboxProbeTest, AFailingBwrapTurnsTheSandboxOff) {
  fake_bwrap("echo 'lots of output'\nprintf '  bwrap: setting up uid map: Permission denied \\n\\n' >&2\nexit 1");
  const SandboxProbe probe = probe_web_sandbox(no_flatpak());
  EXPECT_EQ(probe.outcome, SandboxProbe::Outcome::Failed);
  EXPECT_EQ(probe.detail, "bwrap: setting up uid map: Permission denied");
  EXPECT_EQ(env_now(kVariable), "1");
  EXPECT_EQ(read_file(file("args")), "--ro-bind / / --unshare-pid --unshare-uts true\n");
  EXPECT_EQ(read_file(file("stdin")), "/dev/null\n");
}

TEST_F(SandboxProbeTest, FailureDetails) {
  const struct {
    const char* name;
    std::optional<std::string> script;  // none: no bwrap in PATH
    bool executable;
    std::string detail;
  } kCases[] = {
      {"missing", std::nullopt, true, "No such file or directory (os error 2)"},
      {"not executable", "exit 0", false, "Permission denied (os error 13)"},
      {"killed, silent", "kill -9 $$", true, ""},
      {"invalid UTF-8 on stderr", "printf 'bad \\377 byte' >&2; exit 3", true, "bad \uFFFD byte"},
  };
  // Only the stand-in folder: the system's bwrap must not be found instead.
  ::setenv("PATH", bin().c_str(), 1);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove(bin() / "bwrap");
    if (c.script) {
      write_script(bin() / "bwrap", *c.script);
      if (!c.executable) fs::permissions(bin() / "bwrap", fs::perms::owner_read | fs::perms::owner_write);
    }
    ::unsetenv(kVariable);
    const SandboxProbe probe = probe_web_sandbox(no_flatpak());
    EXPECT_EQ(probe.outcome, SandboxProbe::Outcome::Failed);
    EXPECT_EQ(probe.detail, c.detail);
    EXPECT_EQ(env_now(kVariable), "1");
  }
}

TEST_F(SandboxProbeTest, HugeErrorOutputIsDrainedAndCapped) {
  // 4 MiB on each stream: a probe that stopped reading would block bwrap forever.
  fake_bwrap("head -c 4194304 /dev/zero | tr '\\0' o\nhead -c 4194304 /dev/zero | tr '\\0' e >&2\nexit 1");
  const SandboxProbe probe = probe_web_sandbox(no_flatpak());
  EXPECT_EQ(probe.outcome, SandboxProbe::Outcome::Failed);
  EXPECT_EQ(probe.detail.size(), 64u * 1024);
  EXPECT_EQ(probe.detail.find_first_not_of('e'), std::string::npos);
}

// The probe keeps 64 KiB of bwrap's errors: an address its bound cuts is
// left out, so no part of its secret reaches the log.
TEST_F(SandboxProbeTest, AnAddressCutByTheBoundIsLeftOut) {
  for (const std::string& address : rig::secret_addresses()) {
    for (std::size_t before = 2; before < address.size() + 2; ++before) {
      SCOPED_TRACE(address + " cut after " + std::to_string(before - 2));
      fake_bwrap("head -c " + std::to_string(64 * 1024 - before) + " /dev/zero | tr '\\0' e >&2\nprintf ' %s end' '" +
                 address + "' >&2\nexit 1");
      ::unsetenv(kVariable);
      const SandboxProbe probe = probe_web_sandbox(no_flatpak());
      EXPECT_EQ(probe.outcome, SandboxProbe::Outcome::Failed);
      EXPECT_FALSE(rig::shows_a_secret(probe.detail)) << probe.detail.substr(64 * 1024 - 100);
    }
  }
}

TEST_F(SandboxProbeTest, APassingBwrapChangesNothing) {
  fake_bwrap("exit 0");
  EXPECT_EQ(probe_web_sandbox(no_flatpak()).outcome, SandboxProbe::Outcome::Passed);
  EXPECT_EQ(env_now(kVariable), std::nullopt);
  EXPECT_TRUE(fs::exists(file("args")));
}

// Each probe runs on a thread of the test, with the app's own time limit:
// a shorter one could end bwrap before a busy machine let it note its
// child. Its bwrap notes its id and that of a child it leaves running, whose
// ends the probe must see to. A probe
// still running long after it should have ended has them killed by the test,
// so that it fails instead of hanging.
TEST_F(SandboxProbeTest, ABwrapThatDoesNotEndIsGivenUpAndNothingOfItRuns) {
  const struct {
    const char* name;
    const char* end;  // after the child started
    std::chrono::milliseconds limit;
    bool stop;  // the stop descriptor becomes readable once bwrap runs
    const char* detail;
  } kCases[] = {
      {"hangs", "wait", kSandboxProbeTimeLimit, false, "did not end within 5000 ms"},
      {"ends, its child holding its output", "exit 0", kSandboxProbeTimeLimit, false, "did not end within 5000 ms"},
      {"stopped", "wait", kSandboxProbeTimeLimit, true, "stopped before it ended"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path bwrap_pid = file(std::string(c.name) + ".bwrap");
    const fs::path child_pid = file(std::string(c.name) + ".child");
    fake_bwrap("echo $$ > '" + bwrap_pid.string() + "'\nsleep 1000 &\necho $! > '" + child_pid.string() + "'\n" +
               c.end);
    int stop[2];
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    const base::UniqueFd stop_read(stop[0]), stop_write(stop[1]);
    ::unsetenv(kVariable);
    auto probe = std::async(std::launch::async, [&] { return probe_web_sandbox(no_flatpak(), stop_read.get(), c.limit); });
    const pid_t bwrap = noted_pid(bwrap_pid);
    const pid_t child = noted_pid(child_pid);
    if (c.stop) {
      EXPECT_EQ(::write(stop_write.get(), "x", 1), 1);
    }
    if (probe.wait_for(60s) != std::future_status::ready) {
      ADD_FAILURE() << "the probe did not end";
      for (const pid_t pid : {bwrap, child}) {
        if (pid > 0) ::kill(pid, SIGKILL);
      }
    }
    const SandboxProbe result = probe.get();
    ASSERT_GT(bwrap, 0);
    ASSERT_GT(child, 0);
    EXPECT_EQ(result.outcome, SandboxProbe::Outcome::Failed);
    EXPECT_EQ(result.detail, c.detail);
    EXPECT_EQ(env_now(kVariable), "1");
    EXPECT_TRUE(wait_for_process_end(bwrap));
    if (!wait_for_process_end(child)) {
      ADD_FAILURE() << "bwrap's child outlived the probe";
      ::kill(child, SIGKILL);
    }
  }
}

TEST_F(SandboxProbeTest, SkippedInsideFlatpakOrWhenTheVariableIsSet) {
  fake_bwrap("exit 1");
  ::setenv(kVariable, "", 1);  // present, even empty
  EXPECT_EQ(probe_web_sandbox(no_flatpak()).outcome, SandboxProbe::Outcome::Skipped);
  EXPECT_EQ(env_now(kVariable), "");
  ::unsetenv(kVariable);

  fs::create_directory(file("flatpak-info"));  // any kind of entry
  EXPECT_EQ(probe_web_sandbox(file("flatpak-info")).outcome, SandboxProbe::Outcome::Skipped);
  EXPECT_EQ(env_now(kVariable), std::nullopt);
  EXPECT_FALSE(fs::exists(file("args")));  // bwrap never ran
}

}  // namespace
}  // namespace palomerine::app::platform
