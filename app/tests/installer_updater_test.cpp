// The updater as a process of the real executable ("--updates-apply"),
// applying packages to stand-in installations: the new version in place and
// started, or after any failure the old one, whole, started instead.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "app/src/installer/installation.h"
#include "app/src/installer/package_file.h"
#include "app/src/installer/updater.h"
#include "app/tests/app_run.h"
#include "app/tests/installer_fixture.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;
using installer::PendingUpdate;
using installer::Release;

// A pid that no longer runs: a child that ended and was collected.
pid_t ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

struct UpdaterRig {
  TempDir dir;
  std::filesystem::path root = dir.path() / "install";

  UpdaterRig() { make_installation(root, "0.28.0"); }

  // Puts `archive` into the packages folder and returns the job for it. With
  // `size`, zeros follow the archive up to that size (a hole, which costs no
  // disk); the archive's own end blocks come before them.
  installer::UpdaterJob job_for(const std::string& archive, const std::string& version = "0.29.0",
                                std::uintmax_t size = 0) {
    std::filesystem::create_directories(root / "packages");
    const auto package = dir.write("install/packages/p-" + version + ".tar", archive);
    if (size > 0) std::filesystem::resize_file(package, size);
    installer::UpdaterJob job{ended_pid(), root, PendingUpdate{release_of(package, version), "linux-x64"}};
    installer::Installation installation{root, {"0.28.0", "linux-x64"}};
    EXPECT_EQ(installer::record_pending_update(installation, job.update), std::nullopt);
    return job;
  }

  std::vector<std::string> command(const installer::UpdaterJob& job) const {
    std::vector<std::string> argv = installer::updater_arguments(job);
    argv.insert(argv.begin(), kExecutable.string());
    return argv;
  }

  rig::CommandResult run(const installer::UpdaterJob& job) const { return rig::run_command(command(job), 60s); }

  std::string started() const { return read_file(dir.path() / "started"); }
};

TEST(Updater, SwapsInTheNewVersionAndStartsIt) {
  UpdaterRig rig;
  const auto job = rig.job_for(stand_in_package("0.29.0"));
  const auto result = rig.run(job);
  EXPECT_TRUE(result.ok()) << rig::describe_command(rig.command(job), result);
  EXPECT_EQ(rig.started(), "0.29.0\n");
  EXPECT_EQ(installed_version(rig.root), "0.29.0");
  EXPECT_EQ(read_file(rig.root / "web/index.html"), "<!doctype html>0.29.0");
  EXPECT_FALSE(std::filesystem::exists(installer::staging_folder(rig.root))) << "the old version is gone";
  EXPECT_FALSE(std::filesystem::exists(rig.root / "packages")) << "the package went with it";
}

TEST(Updater, AnyFailureLeavesTheOldVersionWholeAndStartsIt) {
  const struct {
    const char* name;
    std::string archive;
    // Changes the package after its description was taken.
    void (*spoil)(const std::filesystem::path& package);
    std::string error;
  } cases[] = {
      {"checksum", stand_in_package("0.29.0"),
       [](const std::filesystem::path& p) {
         std::string bytes = read_file(p);
         bytes[600] ^= 1;
         write_file(p, bytes);
       },
       "does not match its checksum"},
      {"size", stand_in_package("0.29.0"),
       [](const std::filesystem::path& p) { write_file(p, read_file(p) + "x"); }, "bytes, not"},
      {"gone", stand_in_package("0.29.0"), [](const std::filesystem::path& p) { std::filesystem::remove(p); },
       "is missing"},
      {"escape", make_tar({{"palomerine-desktop", stand_in_program("0.29.0"), '0', 0755}, {"../evil", "x"}}),
       nullptr, "unsafe entry name ../evil"},
      {"link", make_tar({{"palomerine-desktop", "/bin/sh", '2'}}), nullptr, "unsupported entry"},
      {"no program", make_tar({{"web/index.html", "x"}}), nullptr, "package has no palomerine-desktop"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdaterRig rig;
    const auto job = rig.job_for(c.archive);
    if (c.spoil) c.spoil(rig.root / "packages" / job.update.release.file);
    const auto result = rig.run(job);
    EXPECT_TRUE(result.ok()) << "the old program ran: " << rig::describe_command(rig.command(job), result);
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(rig.started(), "0.28.0\n");
    EXPECT_EQ(installed_version(rig.root), "0.28.0");
    EXPECT_EQ(read_file(rig.root / "palomerine-desktop"), stand_in_program("0.28.0"));
    EXPECT_FALSE(std::filesystem::exists(rig.dir.path() / "evil"));
    EXPECT_FALSE(std::filesystem::exists(rig.root / "packages/pending.json")) << "not tried again at the next start";
  }
}

TEST(Updater, KilledHalfWayLeavesAWholeInstallationAndTheNextRunFinishes) {
  UpdaterRig rig;
  // A large file keeps the unpacking busy long enough to be interrupted.
  const auto job = rig.job_for(make_tar({{"palomerine-desktop", stand_in_program("0.29.0"), '0', 0755},
                                         {"big", std::string(48 << 20, 'b')}}));
  const auto argv = rig.command(job);
  const pid_t updater = ::fork();
  if (updater == 0) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  const auto staged = installer::staging_folder(rig.root);
  for (int i = 0; i < 20'000 && !std::filesystem::exists(staged); ++i) std::this_thread::sleep_for(500us);
  ::kill(updater, SIGKILL);
  int status = 0;
  ::waitpid(updater, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the updater was killed, not finished";

  // Whichever step it reached, the installation is one whole version that starts.
  const std::string version = installed_version(rig.root);
  ASSERT_TRUE(version == "0.28.0" || version == "0.29.0") << version;
  const auto started = rig::run_command({(rig.root / "palomerine-desktop").string()}, 10s);
  EXPECT_TRUE(started.ok());
  EXPECT_EQ(rig.started(), version + "\n");
  if (version == "0.28.0") {
    std::filesystem::remove(rig.dir.path() / "started");
    const auto again = rig.run(job);
    EXPECT_TRUE(again.ok()) << rig::describe_command(argv, again);
    EXPECT_EQ(rig.started(), "0.29.0\n");
    EXPECT_EQ(installed_version(rig.root), "0.29.0");
    EXPECT_FALSE(std::filesystem::exists(staged));
  }
}

// The real program installed with a package waiting beside it, started
// without a display: start-up hands the package to the updater before the
// window, or forgets a package that fails its check and goes on.
struct InstalledProgram : UpdaterRig {
  InstalledProgram() {
    copy_executable(root / "palomerine-desktop");
    write_file(root / installer::kManifestName, installer::install_manifest_json({"0.28.0", "linux-x64"}));
  }
  rig::CommandResult start() const {
    AppSandbox sandbox;
    return run_app(sandbox.base_env(), {}, root / "palomerine-desktop");
  }
};

TEST(Updater, StartUpAppliesAWaitingPackageBeforeTheProgramProper) {
  InstalledProgram program;
  program.job_for(stand_in_package("0.29.0"));
  const auto result = program.start();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The updater runs on after the program ended.
  for (int i = 0; i < 500 && program.started().empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(program.started(), "0.29.0\n");
  EXPECT_EQ(installed_version(program.root), "0.29.0");
}

TEST(Updater, StartUpForgetsAWaitingPackageThatFailsItsCheckOrIsNotNewer) {
  const struct {
    const char* name;
    std::string version;
    bool spoil;
  } cases[] = {{"spoilt", "0.29.0", true}, {"older", "0.27.0", false}, {"same", "0.28.0", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledProgram program;
    const auto job = program.job_for(stand_in_package(c.version), c.version);
    const auto package = program.root / "packages" / job.update.release.file;
    if (c.spoil) write_file(package, read_file(package) + "x");
    const auto result = program.start();
    EXPECT_TRUE(reached_the_window(result)) << result.err;
    EXPECT_EQ(installed_version(program.root), "0.28.0");
    EXPECT_FALSE(std::filesystem::exists(package));
    EXPECT_FALSE(std::filesystem::exists(program.root / "packages/pending.json"));
  }
}

// Holds whoever opens `file` next in its open() until let go (or until the
// system's lease-break time, 45 s by default, has passed), by a write lease:
// a test can act while a process is known to be about to read the file.
class OpenHeld {
 public:
  explicit OpenHeld(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
    // The lease's break is told by SIGIO, whose default ends the process;
    // the lease's state is read instead.
    ::signal(SIGIO, SIG_IGN);
    leased_ = fd_ >= 0 && ::fcntl(fd_, F_SETLEASE, F_WRLCK) == 0;
  }
  OpenHeld(const OpenHeld&) = delete;
  OpenHeld& operator=(const OpenHeld&) = delete;
  ~OpenHeld() {
    let_go();
    if (fd_ >= 0) ::close(fd_);
  }

  bool leased() const { return leased_; }

  // Waits until an open() of the file waits on the lease; false after 60 s.
  bool wait_for_opener() const {
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (::fcntl(fd_, F_GETLEASE) == F_WRLCK) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  void let_go() {
    if (leased_) ::fcntl(fd_, F_SETLEASE, F_UNLCK);
    leased_ = false;
  }

 private:
  int fd_;
  bool leased_ = false;
};

// The check of a waiting package looks at its caller's question before each
// read, so a run told to quit ends it within one read, however big.
TEST(Updater, APackagesCheckStopsAtTheReadAfterItIsToldTo) {
  UpdaterRig rig;
  const auto job = rig.job_for(stand_in_package("0.29.0"), "0.29.0", 16 << 20);
  const auto package = rig.root / "packages" / job.update.release.file;
  int asked = 0;
  const auto stopped = installer::verify_package(package, job.update.release, [&] { return ++asked == 3; });
  EXPECT_EQ(stopped, "package " + job.update.release.file + ": check stopped");
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(installer::verify_package(package, job.update.release, [] { return false; }), std::nullopt);
}

// A logout or a service stop while start-up checks a waiting package gets no
// fresh copy of the program: the check ends, no updater starts, and the
// package waits for the next start. The package is held at its opening, so
// the signal comes while the check runs, on any machine.
TEST(Updater, AQuitSignalDuringTheStartsCheckStartsNothingAndThePackageWaits) {
  InstalledProgram program;
  const auto job = program.job_for(stand_in_package("0.29.0"), "0.29.0");
  const auto package = program.root / "packages" / job.update.release.file;
  AppSandbox sandbox;
  const auto pid_file = sandbox.root() / "app.pid";
  OpenHeld held(package);
  ASSERT_TRUE(held.leased()) << "no lease on " << package << ": " << std::strerror(errno);
  rig::CommandResult run;
  std::thread app([&] {
    run = run_with_env(sandbox.base_env(), {"/bin/sh", "-c", "echo $$ > \"$0\"; exec \"$@\"", pid_file.string(),
                                            (program.root / "palomerine-desktop").string()});
  });
  const pid_t pid = noted_pid(pid_file);
  // Only the check opens the package.
  const bool opened = held.wait_for_opener();
  if (pid > 0 && opened) ::kill(pid, SIGTERM);
  held.let_go();
  app.join();
  ASSERT_GT(pid, 0) << run.err;
  ASSERT_TRUE(opened) << "the check never started: " << run.err;

  // The run is read until its output ends, which an updater and the version
  // it starts hold open too: anything they would have done is done by now.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(program.started(), "") << "an updater was started";
  EXPECT_NE(read_log(sandbox.data_dir()).find("signal 15: closing before the window\n"), std::string::npos)
      << read_log(sandbox.data_dir());
  EXPECT_EQ(installed_version(program.root), "0.28.0");
  EXPECT_FALSE(std::filesystem::exists(installer::staging_folder(program.root)));
  installer::Installation installation{program.root, {"0.28.0", "linux-x64"}};
  const auto waiting = installer::find_pending_update(installation);
  ASSERT_TRUE(waiting.has_value()) << "the package no longer waits";
  EXPECT_EQ(waiting->release.sha256, job.update.release.sha256);
  EXPECT_EQ(std::filesystem::file_size(package), job.update.release.size);
}

TEST(Updater, StartUpStartsTheNewVersionWithTheStartsArguments) {
  InstalledProgram program;
  // This version's program writes down its arguments too.
  program.job_for(make_tar({{"./", "", '5', 0755},
                            {"./palomerine-desktop",
                             "#!/bin/sh\necho 0.29.0 \"$@\" >> \"$(dirname \"$0\")/../started\"\n", '0', 0755}}));
  AppSandbox sandbox;
  const auto result = run_app(sandbox.base_env(), {"--web-dir", "/srv/page one", "palomerine://open?id=7"},
                              program.root / "palomerine-desktop");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  for (int i = 0; i < 1500 && program.started().empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(program.started(), "0.29.0 --web-dir /srv/page one palomerine://open?id=7\n");
}

TEST(Updater, AFailingUpdaterIsInTheLogOfTheStartAfterIt) {
  InstalledProgram program;
  program.job_for(make_tar({{"web/index.html", "x"}}));
  AppSandbox sandbox;
  const auto web = sandbox.root() / "other web";
  std::filesystem::create_directories(web);
  write_file(web / "index.html", "<!doctype html>");
  // The updater restarts the installed program with these arguments; that
  // run, without a display, logs its start and ends at the window.
  const auto result = run_app(sandbox.base_env(), {"--web-dir", web.string()}, program.root / "palomerine-desktop");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::string log;
  for (int i = 0; i < 1500 && log.find("could not start GTK") == std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
    log = read_log(sandbox.data_dir());
  }
  EXPECT_NE(log_lines_with(log, "WARN").find("update failed: package has no palomerine-desktop\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("paths web=" + web.string() + " "), std::string::npos) << "the start's arguments" << log;
  EXPECT_EQ(installed_version(program.root), "0.28.0");
  EXPECT_FALSE(std::filesystem::exists(program.root / "packages" / installer::kUpdaterFailureName))
      << "logged once";
}

TEST(Updater, StartUpRemovesTheOldVersionAKilledUpdaterLeftBeside) {
  InstalledProgram program;
  const auto staged = installer::staging_folder(program.root);
  auto old = program.root;
  old += ".old";
  // Killed after the swap: the old version is in the staging folder; or
  // between the two renames of a file system without an exchange.
  make_installation(staged, "0.27.0");
  make_installation(old, "0.27.0");
  EXPECT_TRUE(reached_the_window(program.start()));
  EXPECT_FALSE(std::filesystem::exists(staged));
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_EQ(installed_version(program.root), "0.28.0");

  // A running updater's staging folder is its work: left alone.
  make_installation(staged, "0.29.0");
  const base::UniqueFd updater = installer::lock_installation(program.root, false);
  ASSERT_TRUE(updater.valid());
  EXPECT_TRUE(reached_the_window(program.start()));
  EXPECT_EQ(installed_version(staged), "0.29.0");
}

TEST(Updater, RefusesBadArguments) {
  const std::vector<std::string> good = {"123", "/opt/p", "0.29.0", "linux-x64", "p.tar", "10", std::string(64, 'a')};
  EXPECT_TRUE(installer::read_updater_arguments(good).has_value());
  const struct {
    std::size_t index;
    std::string value;
    std::string error;
  } cases[] = {
      {0, "0", "bad pid 0"},
      {0, "-5", "bad pid -5"},
      {1, "relative", "not an absolute folder: relative"},
      {2, "1.0", R"(bad version "1.0")"},
      {4, "../p.tar", R"(bad file name "../p.tar")"},
      {5, "x", "bad size 0 of p.tar"},
      {6, "abc", "bad sha256 of p.tar"},
  };
  for (const auto& c : cases) {
    auto args = good;
    args[c.index] = c.value;
    auto read = installer::read_updater_arguments(args);
    ASSERT_FALSE(read.has_value()) << c.value;
    EXPECT_EQ(read.error(), c.error);
  }
  EXPECT_EQ(installer::read_updater_arguments(std::span(good).first(6)).error(), "expected 7 arguments");
  auto more = good;
  more.insert(more.end(), {"--", "--web-dir", "--"});
  const auto with_restart = installer::read_updater_arguments(more);
  ASSERT_TRUE(with_restart.has_value());
  EXPECT_EQ(with_restart.value().restart_args, (std::vector<std::string>{"--web-dir", "--"}));
  EXPECT_EQ(installer::updater_arguments(with_restart.value()).size(), 1 + more.size());
  more[7] = "x";
  EXPECT_EQ(installer::read_updater_arguments(more).error(), "unexpected argument x");
}

}  // namespace
}  // namespace palomerine::app::testing
