// links_gui_test.cpp: deep links from later starts, end to end. The shell's
// start listens on "links.sock"; a link sent there waits behind the start
// link until the page is ready for links and then reaches it. And two real
// processes: a second start of the executable hands its link to the first
// and ends with status 0.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "app/src/platform/linux/single_instance.h"
#include "app/src/shell/shell_commands.h"
#include "app/tests/app_run.h"
#include "app/tests/shell_driver.h"
#include "app/tests/x11_window.h"

namespace palomerine::app {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

TEST(LinksShell, LinksFromTheSocketFollowTheStartLinkOnceThePageIsReady) {
  SKIP_WITHOUT_DISPLAY();
  testing::ShellFixture fixture;
  shell::ShellConfig config = fixture.config();
  config.start_link = "palomerine:start";
  ASSERT_TRUE(fixture.start(std::move(config)));

  struct stat info {};
  ASSERT_EQ(::stat((fixture.data_dir() / "links.sock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  ASSERT_EQ(platform::send_link_to_running_copy(fixture.data_dir(), " palomerine:one "), std::nullopt);
  ASSERT_EQ(platform::send_link_to_running_copy(fixture.data_dir(), "palomerine:two"), std::nullopt);
  const Strings waiting = {"palomerine:start", "palomerine:one", "palomerine:two"};
  ASSERT_TRUE(testing::pump_until([&] { return fixture.shell().pending_links == waiting; }));

  shell::run_shell_command(fixture.shell_ref(), shell::ShellCommand::LinksReady{});
  EXPECT_EQ(fixture.call("return window.__events.filter((e) => e.type === 'link').map((e) => e.url)"),
            R"(["palomerine:start","palomerine:one","palomerine:two"])");
}

TEST(LinksExecutable, ASecondStartHandsItsLinkToTheFirst) {
  SKIP_WITHOUT_DISPLAY();
  testing::AppSandbox box;
  Strings env = box.base_env();
  for (const char* name : {"DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS"}) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }

  rig::CommandResult first;
  std::thread program([&] { first = testing::run_app(env, {"palomerine:first"}); });
  const auto socket = box.data_dir() / "links.sock";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  if (!std::filesystem::exists(socket)) {
    program.join();
    FAIL() << "the first copy never listened: " << first.err;
  }

  const auto second = testing::run_app(box.base_env(), {"palomerine:second"});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.err, "");

  const std::string window = testing::app_window_id(true);
  EXPECT_NE(window, "") << "the first copy's window never showed";
  rig::run_command({"xdotool", "windowactivate", "--sync", window}, 30s);
  rig::run_command({"xdotool", "key", "alt+F4"}, 30s);
  program.join();
  EXPECT_EQ(first.exit_code, 0) << first.err;

  // Both copies write the day's log file; the second start's lines are there.
  const std::string log = testing::read_log(box.data_dir());
  EXPECT_EQ(testing::log_lines_with(log, "already running"),
            "<stamp> INFO  app: already running; brought its window forward\n")
      << log;
  EXPECT_EQ(testing::log_lines_with(log, "links:"), "") << log;
}

}  // namespace
}  // namespace palomerine::app
