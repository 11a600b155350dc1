// release_script_test.cpp: scripts/make-release on the finished build: the
// release's program is stripped and calls itself by the release's version.
#include <gtest/gtest.h>

#include "app/src/installer/installation.h"
#include "app/tests/app_run.h"
#include "app/tests/installer_fixture.h"
#include "base/src/program_version.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

// Packs the existing build into a temporary folder under a made-up version, then checks that
// version in three places: the installed tree, the running program's log and the update feed.
TEST(ReleaseScript, PacksAStrippedProgramThatReportsTheReleasesVersion) {
  ASSERT_TRUE(std::filesystem::exists(kExecutable)) << "build the palomerine-desktop target first";
  TempDir out;
  const std::string version = "9.8.7-rc.1+build.5";
  // Were the build's own version the same, the version checks below would pass even if the script
  // had stamped nothing.
  ASSERT_NE(base::program_version(), version);
  const auto made = rig::run_command({"env", "PALOMERINE_SKIP_BUILD=1", "PALOMERINE_BUILD_DIR=" PALOMERINE_BINARY_DIR,
                                      PALOMERINE_SOURCE_DIR "/scripts/make-release", version, out.path().string()},
                                     120s);
  ASSERT_TRUE(made.ok()) << made.err;
  const auto root = out.path() / "install";
  const auto program = root / "palomerine-desktop";
  EXPECT_EQ(installed_version(root), version);

  // The exit status is asserted first, because empty output from a failed readelf would satisfy
  // both "not found" checks.
  const auto sections = rig::run_command({"readelf", "-S", "-W", program.string()}, 60s);
  ASSERT_TRUE(sections.ok()) << sections.err;
  EXPECT_EQ(sections.out.find(".symtab"), std::string::npos) << "stripped";
  EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos) << "stripped";

  // Without a display the program runs start-up to the window and logs its start.
  AppSandbox sandbox;
  // The packed program is passed explicitly, so the log read below comes from it and not from the
  // build's own executable.
  const auto run = run_app(sandbox.base_env(), {}, program);
  EXPECT_TRUE(reached_the_window(run)) << run.err;
  const std::string log = read_log(sandbox.data_dir());
  // The text on both sides pins the whole version: a longer one such as "9.8.7-rc.1+build.50"
  // would not match.
  EXPECT_NE(log.find(" app: starting version=" + version + " os="), std::string::npos) << log;

  const std::string feed = read_file(out.path() / "feed/releases.linux-x64.json");
  EXPECT_NE(feed.find("\"version\":\"" + version + "\""), std::string::npos) << feed;
}

}  // namespace
}  // namespace palomerine::app::testing
