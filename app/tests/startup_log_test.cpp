// startup_log_test.cpp: the real palomerine-desktop executable, run with a
// temporary home, opens the day's log in its data folder and records "starting"
// with the diagnostic line, then the "paths" line.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/tests/log_text.h"
#include "app/tests/temp_dir.h"
#include "base/src/program_version.h"

namespace palomerine::app {
namespace {

using testing::TempDir;

const std::filesystem::path kExecutable = std::filesystem::path(PALOMERINE_BINARY_DIR) / "bin" / "palomerine-desktop";

// Runs the executable with exactly `env`; its exit status, or -1.
int run_with_env(const std::vector<std::string>& env) {
  std::vector<char*> envp;
  for (const auto& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  std::string program = kExecutable.string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(StartupLog, TheExecutableLogsStartingInTheDataFolder) {
  ASSERT_TRUE(std::filesystem::exists(kExecutable)) << "build the palomerine-desktop target first";
  const struct {
    const char* name;
    const char* xdg_data_home;  // relative to the temporary folder unless it begins "/"
    const char* data_folder;    // relative to the temporary folder
  } kCases[] = {
      {"absolute XDG_DATA_HOME", "@/xdg", "xdg/Palomerine Desktop"},
      {"relative XDG_DATA_HOME is ignored", "xdg", "home/.local/share/Palomerine Desktop"},
      {"no XDG_DATA_HOME", nullptr, "home/.local/share/Palomerine Desktop"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto web = dir.path() / "web";
    std::filesystem::create_directories(web);
    testing::write_file(web / "index.html", "");
    // The sandbox probe is skipped: its outcome depends on this machine.
    std::vector<std::string> env = {"HOME=" + (dir.path() / "home").string(), "TZ=UTC",
                                    "PALOMERINE_WEB_DIR=" + web.string(),
                                    "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1"};
    if (c.xdg_data_home) {
      std::string value = c.xdg_data_home;
      if (value.starts_with("@")) value = dir.path().string() + value.substr(1);
      env.push_back("XDG_DATA_HOME=" + value);
    }
    // No display here: start-up runs to its end and the window cannot start.
    ASSERT_EQ(run_with_env(env), 1);
    const auto logs = dir.path() / c.data_folder / "logs";
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(logs, ec)) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u) << logs;
    EXPECT_TRUE(testing::has_shape(files[0].filename().string(), "palomerine-desktop-0000-00-00.log")) << files[0];
    const std::string log = testing::mask_stamps(testing::read_file(files[0]));
    const std::string paths_line =
        "<stamp> INFO  app: paths web=" + web.string() + " data=" + (dir.path() / c.data_folder).string() + "\n";
    EXPECT_TRUE(log.starts_with("<stamp> INFO  app: starting version=" + std::string(base::program_version()) +
                                " os=\""))
        << log;
    const std::size_t paths_at = log.find(paths_line);
    ASSERT_NE(paths_at, std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.begin() + paths_at, '\n'), 1) << log;  // right after "starting"
    EXPECT_NE(log.find("ERROR app: could not start GTK: ", paths_at), std::string::npos) << log;
  }
}

}  // namespace
}  // namespace palomerine::app
