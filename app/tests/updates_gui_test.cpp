// The whole update path through the real program: an installed copy asked
// by its page checks a loopback feed, downloads the newer package, and on
// "update-apply" ends; its updater swaps the new version in and starts it
// (a stand-in program that writes down that it ran).
#include <gtest/gtest.h>

#include <thread>

#include "app/src/installer/installation.h"
#include "app/tests/installer_fixture.h"
#include "app/tests/page_bridge.h"
#include "app/tests/shell_driver.h"

namespace palomerine::app::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUpdatePage = R"js(
const states = [];
const settled = new Promise((resolve) => {
  const stop = window.palomerineApp.subscribe((event) => {
    if (event.type !== "update-state") return;
    states.push(event.state + (event.version ? " " + event.version : "") + (event.error ? " " + event.error : ""));
    if (["ready", "error", "current"].includes(event.state)) { stop(); resolve(); }
  });
});
T.send({ type: "update-check" });
await Promise.race([settled, T.sleep(30000)]);
await T.report("states", states.join(","));
T.send({ type: "update-apply" });
await T.sleep(30000);  // the program ends long before
await T.report("still-running", "");
)js";

TEST(UpdatesPage, AnInstalledCopyChecksDownloadsAndRestartsIntoTheNewVersion) {
  SKIP_WITHOUT_DISPLAY();
  TempDir dir;
  const auto root = dir.path() / "install";
  copy_executable(root / "palomerine-desktop");
  write_file(root / installer::kManifestName, installer::install_manifest_json({"0.28.0", "linux-x64"}));

  rig::TestHttpServer feed;
  const auto package = dir.write("p-0.29.0.tar", stand_in_package("0.29.0"));
  feed.serve_body("/feed/p-0.29.0.tar", read_file(package));
  feed.serve_body("/feed/releases.linux-x64.json", installer::release_feed_json({release_of(package, "0.29.0")}));
  rig::TestHttpServer server;
  server.serve_body("/", bridge_page(kUpdatePage), "text/html");

  AppSandbox sandbox;
  const char* path = std::getenv("PATH");
  const auto app = rig::run_command(
      {"env", "-u", "XDG_DATA_HOME", "-u", "XDG_CONFIG_HOME", "HOME=" + sandbox.home().string(),
       "PALOMERINE_LOG=debug", "PATH=" + sandbox.bin().string() + ":" + (path ? path : "/usr/bin:/bin"),
       "PALOMERINE_UPDATE_FEED=" + feed.url("/feed/"), (root / "palomerine-desktop").string(), "--web",
       server.url("/")},
      90s);
  EXPECT_EQ(app.exit_code, 0) << app.err;
  EXPECT_EQ(first_report(server, "states"), "checking,downloading 0.29.0,ready 0.29.0");
  EXPECT_TRUE(reports(server, "still-running").empty()) << "the apply ended the program";

  // The updater waits for the program's end, then starts the new version.
  for (const auto end = std::chrono::steady_clock::now() + 60s;
       read_file(dir.path() / "started").empty() && std::chrono::steady_clock::now() < end;) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(read_file(dir.path() / "started"), "0.29.0\n") << "the updater started the new version";
  EXPECT_EQ(installed_version(root), "0.29.0");
  const std::string log = read_log(sandbox.data_dir());
  EXPECT_NE(log.find("update found version=0.29.0 channel=Stable"), std::string::npos) << log;
  EXPECT_NE(log.find("update downloaded version=0.29.0"), std::string::npos);
  EXPECT_NE(log.find("restarting into version=0.29.0"), std::string::npos);
}

}  // namespace
}  // namespace palomerine::app::testing
